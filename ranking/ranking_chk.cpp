/*
 * Builds a name entry screen with a consent tick box and carries one registration at a time to the
 * score server. Tapping the register button checks the consent and the trimmed name, locks the
 * name box and sends the name; the answer comes back through a callback that shows a done or
 * failure picture over a scrim and switches the controls off. The next touch then either leaves
 * for the following scene or brings the form back. The in-flight flag spans the whole stretch from
 * sending to the touch that dismisses a failure, while the message flag decides whether a touch
 * counts as that dismissal.
 */
#include "ranking/ranking_chk.h"

#include "app/popup_scrim.h"
#include "app/scene_flow.h"
#include "app/screen_layout.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "app/sound.h"
#include "engine/check_box.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "engine/text_box.h"
#include "native/native_launcher.h"
#include "ranking/name_update.h"
#include "protocol/protocol.h"

namespace zabolin {
namespace {
// The scrim and both result pictures share the highest value, so they cover the buttons and the
// name box.
constexpr int kBackZ = 0;
constexpr int kPanelZ = 5;
constexpr int kNameBoxZ = 10;
constexpr int kButtonZ = 20;
constexpr int kPictureZ = 30;

constexpr zb::Size kNameBoxSize{350, 50};
constexpr float kNameBoxFontSize = 25;
constexpr float kNameBoxBelowPanelTop = 120;  // points from the panel's top edge
constexpr float kCheckBoxLeftOfCentre = 145;
constexpr float kCheckBoxAbovePanelBottom = 170;
constexpr float kPolicyBelowPanelCentre = 30;
constexpr float kButtonsAbovePanelBottom = 30;

zb::Director& director() {
    return *zb::Director::get();
}

}  // namespace

zb::ScenePtr RankingChk::createScene() {
    return zb::createSceneWith<RankingChk>();
}

RankingChk::RankingChk() = default;
RankingChk::~RankingChk() = default;

bool RankingChk::init() {
    visibleSize = director().visibleSize();
    const float W = visibleSize.width, H = visibleSize.height;
    // Above the smallest screens the panel keeps clear of the strip at the bottom.
    m_topMargin = bottomMarginFor(H);

    zb::TouchHandlers h;
    h.ended = [this](const std::vector<zb::Touch>& t) { onTouchesEnded(t); };
    director().events().addTouchListener(this, h);

    auto back = zb::Sprite::create("ranking/rankchk/Window.png");
    back->setPosition(W / 2, H / 2);
    addChild(std::move(back), kBackZ);

    auto panel = zb::Sprite::create(rankingPicture("ranking/rankchk/Window2"));
    // Centres the panel in the space above the margin: with H = 1000 and a margin of 100 it sits
    // at 100 + 900 / 2 = 550.
    panel->setPosition(W / 2, m_topMargin + (H - m_topMargin) / 2);
    // Read before the move below gives the panel away; the controls that follow are placed from
    // these two values.
    const float py = panel->position().y, ph = panel->contentSize().height;
    addChild(std::move(panel), kPanelZ);

    auto box = zb::TextBox::create(kNameBoxSize, "ranking/rankchk/TextBox.png", kRankingFont,
                                   kNameBoxFontSize);
    box->setPosition(W / 2, py + ph / 2 - kNameBoxBelowPanelTop);
    box->setTextColor(zb::kBlack);
    box->setMaxLength(protocol::kMaxNameLength);
    box->setName("name");
    m_nameBox = box.get();
    addChild(std::move(box), kNameBoxZ);

    auto check =
        zb::CheckBox::create("ranking/rankchk/Check_Off.png", "ranking/rankchk/Check_On.png");
    check->setPosition(W / 2 - kCheckBoxLeftOfCentre, py - ph / 2 + kCheckBoxAbovePanelBottom);
    // Keeps m_consent in step with the tick, which is what tapAddName tests.
    check->setListener([this](zb::CheckBox*, bool on) { m_consent = on; });
    check->setName("consent");
    m_consentBox = check.get();
    addChild(std::move(check), kButtonZ);

    zb::MenuItem* policy = addRankingButton(
        this, "policy", rankingPicture("ranking/rankchk/Kojin"),
        rankingPicture("ranking/rankchk/Kojin_Mask"), [this](zb::Node* s) { tapPolicy(s); },
        kButtonZ);
    policy->setPosition(W / 2, py - kPolicyBelowPanelCentre);
    zb::MenuItem* reg = addRankingButton(
        this, "register", rankingPicture("ranking/rankchk/Touroku"),
        rankingPicture("ranking/rankchk/Touroku_Mask"), [this](zb::Node* s) { tapAddName(s); },
        kButtonZ);
    // Anchored at the bottom centre, so the y given next is the button's lower edge, 30 points
    // above the panel's.
    reg->setAnchor({0.5f, 0.0f});
    reg->setPosition(W / 2 + W / 4, py - ph / 2 + kButtonsAbovePanelBottom);
    zb::MenuItem* ret = addRankingButton(
        this, "back", rankingPicture("ranking/rankchk/Back"),
        rankingPicture("ranking/rankchk/Back_Mask"), [this](zb::Node* s) { tapReturn(s); },
        kButtonZ);
    ret->setAnchor({0.5f, 0.0f});
    ret->setPosition(W / 4, py - ph / 2 + kButtonsAbovePanelBottom);
    buttons_ = {policy, reg, ret};

    m_mask = addPopupScrim(this, kPictureZ);
    m_mask->setVisible(false);
    m_donePicture = addCentredPicture(this, rankingPicture(kDonePicture), kPictureZ);
    m_failPicture = addCentredPicture(this, rankingPicture(kFailPicture), kPictureZ);
    m_refusalLine = addRefusalLine(m_failPicture);

    prepareRankingSounds();
    m_busy = m_messageShown = m_registered = m_inFlight = false;
    return true;
}

// Without consent, or while a registration is out, the button only clicks.
void RankingChk::tapAddName(zb::Node*) {
    soundPlay(kButtonSound);
    if (!m_consent || m_inFlight) return;
    m_inFlight = true;
    // A name of blanks alone trims to nothing: the box is cleared, the flag is released and no
    // request goes out.
    m_enteredName = protocol::trim(m_nameBox->text());
    if (m_enteredName.empty()) {
        m_nameBox->setText("");
        m_inFlight = false;
        return;
    }
    // Stays locked until a touch dismisses a failure; setControlsEnabled does not cover this box.
    m_nameBox->setEnabled(false);
    execGetHttpRequestUpdateName();
}

void RankingChk::execGetHttpRequestUpdateName() {
    sendNameUpdate(scene(), m_enteredName, [this](bool success, const Words* why) {
        onHttpRequestCompletedUpdateName(success, why);
    });
}

// The consent is kept only with a registration the server accepted, an id or not.
void RankingChk::onHttpRequestCompletedUpdateName(bool success, const Words* refusedBecause) {
    // Runs for both outcomes, and the reason may be null.
    showRefusal(m_refusalLine, refusedBecause);
    if (success) {
        m_donePicture->setVisible(true);
        zb::SettingsStore& store = director().settings();
        store.setInt(keys::kRankPolicy, 1);
        store.flush();
        m_registered = true;
    } else {
        errorUpdateName();
    }
    m_mask->setVisible(true);
    setControlsEnabled(false);
    // From here the next touch answers the picture. m_inFlight is still set, and after a success
    // it stays so because the screen is about to be left.
    m_messageShown = true;
}

void RankingChk::errorUpdateName() {
    m_failPicture->setVisible(true);
}

void RankingChk::onTouchesEnded(const std::vector<zb::Touch>&) {
    if (!m_messageShown) return;
    // Cleared first, so further touches during the change of scene do nothing.
    m_messageShown = false;
    if (m_registered) {
        goToScene(this, FlowEvent::RankingChkRegistered);  // with the click
        return;
    }
    soundPlay(kButtonSound);
    // Only a failure gets this far; the typed name and the tick are kept for another try.
    m_failPicture->setVisible(false);
    m_mask->setVisible(false);
    m_nameBox->setEnabled(true);
    setControlsEnabled(true);
    m_inFlight = false;
}

void RankingChk::setControlsEnabled(bool on) {
    for (zb::MenuItem* b : buttons_) b->setEnabled(on);
    m_consentBox->setEnabled(on);
}

void RankingChk::tapPolicy(zb::Node*) {
    // m_busy is set and cleared within this one call, so here it only stops a second entry while
    // the page is being opened.
    if (m_busy || m_inFlight) return;
    m_busy = true;
    soundPlay(kButtonSound);
    // The policy is the score server's own page: with none set there is none to open.
    if (ServerRequests::shared().online())
        NativeLauncher::openURL(
            protocol::joinAddress(ServerRequests::shared().base(), protocol::kPolicyPage));
    m_busy = false;
}

// The busy flag stays set: the scene is on its way out.
void RankingChk::tapReturn(zb::Node*) {
    // Refused while a registration is out, since its callback still uses this layer.
    if (m_busy || m_inFlight) return;
    m_busy = true;
    goToScene(this, FlowEvent::RankingChkReturn);
}

void RankingChk::soundPlay(const std::string& path) {
    zabolin::soundPlay(path);
}

}  // namespace zabolin
