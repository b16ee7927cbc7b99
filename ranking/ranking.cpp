#include "ranking/ranking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/common_item.h"
#include "app/popup_scrim.h"
#include "app/scene_factory.h"
#include "app/scene_flow.h"
#include "app/screen_layout.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "app/sound.h"
#include "engine/armature.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scroll_view.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "engine/text_box.h"
#include "engine/utf8.h"
#include "ranking/name_update.h"
#include "protocol/protocol.h"

namespace zabolin {
namespace {
constexpr const char* kLoadingFile = "back/Data/Data.ExportJson";
constexpr const char* kLoadingArmature = "Data";
constexpr const char* kLoadingMovement = "Data";
constexpr int kLoopForEver = 1;

constexpr int kBackZ = 0;
constexpr int kHeaderZ = 1;
constexpr int kIconZ = 2;
constexpr int kHeaderButtonZ = 3;
constexpr int kListZ = 4;
constexpr int kLabelZ = 5;
constexpr int kWindowZ = 7;
constexpr int kWindowPartZ = 8;
constexpr int kLoadingZ = 9999;

constexpr float kListBottomMargin = 75;  // points kept free below the list
constexpr float kIconScale = 1.5f;
constexpr zb::Vec2 kIconAt{70, 140};  // x; y below the top margin
constexpr float kNameButtonScale = 0.5f;
constexpr zb::Vec2 kNameButtonAt{70, 220};  // x; y below the top margin
constexpr float kCloseButtonScale = 1.4f;
constexpr zb::Vec2 kCloseButtonAt{430, 55};  // x; y below the header's top
// The header's own labels: x, and y below the header's top.
constexpr zb::Vec2 kOwnNameAt{155, 133};
constexpr zb::Vec2 kOwnScoreAt{330, 175};
constexpr zb::Vec2 kOwnRankAt{322, 219};  // the right end of the rank and its word
constexpr float kSlashX = 331;
constexpr float kCountY = 219;  // below the header's top
constexpr float kLabelSize = 20;
constexpr const char* kEmptyFieldDash = "—";  // an em dash, set a little in from the tag
constexpr float kEmptyFieldDashInset = 6;
// The count of players ends at the right end of the rank strip, its word after it; a long count
// is made smaller rather than run into the slash before it.
constexpr float kCountWordSize = 18;
constexpr float kCountRight = 458;  // x of the word's right end
constexpr float kCountLeftmost = 340;
constexpr float kCountWordGap = 4;
// The cream behind everything, anchored at the bottom: the list ends on its wooden edge.
constexpr const char* kBackPicture = "ranking/Back.png";
// The message panels below the header, each with its cat; the words go in the panel's lower part.
constexpr const char* kNoDataPanel = "ranking/Message.png";
constexpr const char* kEmptyPanel = "ranking/Message_Empty.png";
constexpr float kMessageSize = 22;
constexpr float kMessageDetailSize = 17;
constexpr float kMessageTextTop = 104;  // points from the panel's top to the words' room
constexpr float kMessageEdgeGap = 12;   // points kept from the header and the screen's bottom
constexpr float kRetryGap = 12;         // points between the panel and the retry button
constexpr float kMessageLineGap = 10;   // points between the heading and the line under it
constexpr float kMessageSideRoom = 24;  // points kept free inside the panel at each side
constexpr float kNameBoxDrop = 5;       // points below the centre
constexpr zb::Size kNameBoxSize{350, 50};
constexpr float kNameBoxFontSize = 25;
constexpr float kRegisterDrop = 70;      // points below the window's centre
constexpr float kWindowCloseInset = 15;  // points in from the window's top-right corner
// Row layout: the position mark, the name from the left, the score to the right.
constexpr float kMarkX = 50;
constexpr float kRowNameX = 150;
constexpr float kRowScoreX = 460;
constexpr int kRowLabelZ = 5;
constexpr const char* kRowBackgrounds[] = {"ranking/Gray.png", "ranking/White.png"};  // even, odd
constexpr const char* kOwnRowBackground = "ranking/Own.png";
constexpr const char* kMedals[] = {"ranking/1.png", "ranking/2.png", "ranking/3.png"};
// Rows this far above and below the view, in view heights, are built and drawn before they
// scroll in.
constexpr float kRowMarginViews = 0.5f;
constexpr const char* kListRowsKey = "listRows";
constexpr size_t kNoRow = std::numeric_limits<size_t>::max();
// A text from the server is shown cut to this many characters, and a character is shown only
// if the name box would take it (a letter with a flood of marks is not): a hostile reply cannot
// turn one field into a picture wider than the screen. The cheap cut by code points comes first
// so that a megabyte field costs no more than a short one.
constexpr size_t kShownCharacters = 16;

std::string shownText(const std::string& text) {
    constexpr size_t kMostCodePoints = kShownCharacters * zb::utf8::kMaxCodePointsPerCharacter;
    return zb::utf8::fitWithin(zb::utf8::truncate(text, kMostCodePoints), kShownCharacters);
}

zb::Director& director() {
    return *zb::Director::get();
}

// The unit after a score: as the server sent it for a Japanese player; our server's "点" reads
// "pts" in English.
std::string shownUnit(const std::string& unit) {
    if (CommonItem::sharedCommonItem()->m_notJapanese == 0 || unit != protocol::kScoreUnit)
        return unit;
    return kScoreUnitEn;
}

// A text from the server in the Japanese gothic (names may be in any script), or a number in the
// game's display face.
zb::Label* addLabel(zb::Node* parent, const std::string& text, const char* font, float size,
                    zb::Vec2 anchor, zb::Vec2 at, int zOrder) {
    auto label = zb::Label::create(shownText(text), font, size);
    label->setTextColor(kPanelTextColor);
    label->setAnchor(anchor);
    label->setPosition(at);
    zb::Label* raw = label.get();
    parent->addChild(std::move(label), zOrder);
    return raw;
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// A score right-aligned at `right`: the number in the display face; a unit that face cannot draw
// ("点") in the gothic after it, in a label of its own, else with the number and `unit` left empty.
void setScore(zb::Label& number, zb::Label& unit, const std::string& score,
              const std::string& unitText, float right, float y) {
    const std::string shown = shownUnit(unitText);
    const bool apart = !isAscii(shown);
    number.setString(shownText(shownScore(score) + (apart ? "" : shown)));
    unit.setString(apart ? shownText(shown) : "");
    unit.setPosition(right, y);
    number.setPosition(right - unit.contentSize().width, y);
}

// The header's score and rank: the number and the unit's label (null: none of its own).
std::array<zb::Node*, 2> addScore(zb::Node* parent, const std::string& score,
                                  const std::string& unit, float right, float y, int zOrder) {
    const zb::Vec2 rightMiddle{1.0f, 0.5f};
    zb::Label* n = addLabel(parent, "", kDisplayFont, kLabelSize, rightMiddle, {right, y}, zOrder);
    zb::Label* u = addLabel(parent, "", kRankingFont, kLabelSize, rightMiddle, {right, y}, zOrder);
    setScore(*n, *u, score, unit, right, y);
    if (!u->string().empty()) return {n, u};
    u->removeFromParent();
    return {n, nullptr};
}

}  // namespace

std::string shownScore(const std::string& field) {
    constexpr size_t kMostDigits = 10;
    if (field.empty() || field.size() > kMostDigits ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return field;
    const int64_t value = std::stoll(field);
    if (value > std::numeric_limits<int32_t>::max()) return field;
    return CommonItem::formatNumber(static_cast<int32_t>(value));
}

std::optional<size_t> ownRow(const protocol::RankingReply& reply) {
    const protocol::RankingHeader& me = reply.header;
    if (me.rank.empty() || protocol::readInteger(me.rank) <= 0) return std::nullopt;
    for (size_t k = 0; k < reply.rows.size(); ++k) {
        const protocol::RankingRow& row = reply.rows[k];
        if (row.rank == me.rank && row.score == me.score &&
            (me.name.empty() || row.name == me.name))
            return k;
    }
    return std::nullopt;
}

// The layer is in its scene before it is built, so that the list request it sends belongs to
// that scene and is dropped if the player has left by the time the reply comes.
zb::ScenePtr Ranking::createScene() {
    return zb::createSceneAround<Ranking>();
}

Ranking::Ranking() = default;
Ranking::~Ranking() = default;

bool Ranking::init() {
    zb::TouchHandlers h;
    h.ended = [this](const std::vector<zb::Touch>& t) { onTouchesEnded(t); };
    director().events().addTouchListener(this, h);
    visibleSize = director().visibleSize();
    const float W = visibleSize.width, H = visibleSize.height;
    m_bottomMargin = kListBottomMargin;
    m_topMargin = 0;

    // The list's pictures are decoded with the screen: the reply that brings the list must not
    // hold up its frame to read them.
    director().textures().preloadAll(
        {kRowBackgrounds[0], kRowBackgrounds[1], kOwnRowBackground, kMedals[0], kMedals[1],
         kMedals[2], rankingPicture("ranking/Name"), rankingPicture("ranking/Name_Mask")});
    // And its faces at the sizes of the header and the rows, opened and with the digits drawn once.
    for (const char* font : {kRankingFont, kDisplayFont}) zb::Label::prepareFont(font, kLabelSize);

    // Behind everything, to the bottom of the screen whatever its height and however few rows.
    auto back = zb::Sprite::create(kBackPicture);
    back->setAnchor({0.5f, 0.0f});
    back->setPosition(W / 2, 0);
    addChild(std::move(back), kBackZ);
    // Offline nothing is asked for, so nothing is awaited.
    const bool online = ServerRequests::shared().online();
    if (online) showLoading();

    auto header = zb::Sprite::create(rankingPicture("ranking/ranking"));
    header->setAnchor({0.5f, 1.0f});
    header->setPosition(W / 2, H);
    m_header = header.get();
    addChild(std::move(header), kHeaderZ);

    // Loading, failed, offline or not yet registered, a field shows a dash rather than stand
    // empty like a box to fill in.
    const float fieldY[] = {kOwnNameAt.y, kOwnScoreAt.y, kOwnRankAt.y};
    for (size_t i = 0; i < m_fieldDashes.size(); ++i)
        m_fieldDashes[i] = addLabel(
            this, kEmptyFieldDash, kRankingFont, kLabelSize, {0.0f, 0.5f},
            {kOwnNameAt.x + kEmptyFieldDashInset, m_header->position().y - fieldY[i]}, kLabelZ);

    auto icon = zb::Sprite::create("ranking/Icon-120.png");
    icon->setScale(kIconScale);
    icon->setPosition(kIconAt.x, H - m_topMargin - kIconAt.y);
    addChild(std::move(icon), kIconZ);

    m_mask = addPopupScrim(this, kWindowZ);
    m_mask->setVisible(false);
    m_window = addCentredPicture(this, rankingPicture("ranking/Window"), kWindowZ);

    auto box =
        zb::TextBox::create(kNameBoxSize, "ranking/TextBox.png", kRankingFont, kNameBoxFontSize);
    box->setPosition(W / 2, H / 2 - kNameBoxDrop);
    box->setTextColor(zb::kBlack);
    box->setMaxLength(protocol::kMaxNameLength);
    box->setVisible(false);
    // Escape backs out of the window as its close button does, sending nothing.
    box->setEditingCancelledListener([this](zb::TextBox*) { tapClose2(nullptr); });
    m_nameBox = box.get();
    addChild(std::move(box), kWindowPartZ);

    const zb::Vec2 win = m_window->position();
    const zb::Size ws = m_window->contentSize();
    m_registerButton = addRankingButton(
        this, "register", rankingPicture("ranking/Touroku"), rankingPicture("ranking/Touroku_Mask"),
        [this](zb::Node* s) { tapAddName(s); }, kWindowPartZ);
    m_registerButton->setPosition(W / 2, win.y - kRegisterDrop);
    m_registerButton->setVisible(false);
    m_windowCloseButton = addRankingButton(
        this, "windowClose", "ranking/Close.png", "ranking/Close_Mask.png",
        [this](zb::Node* s) { tapClose2(s); }, kWindowPartZ);
    const zb::Size cs = m_windowCloseButton->contentSize();
    m_windowCloseButton->setPosition(W / 2 + ws.width / 2 - cs.width / 2 - kWindowCloseInset,
                                     win.y + ws.height / 2 - cs.height / 2 - kWindowCloseInset);
    m_windowCloseButton->setVisible(false);

    m_donePicture = addCentredPicture(this, rankingPicture(kDonePicture), kWindowZ);
    m_failPicture = addCentredPicture(this, rankingPicture(kFailPicture), kWindowZ);
    m_refusalLine = addRefusalLine(m_failPicture);

    m_closeButton = addRankingButton(
        this, "close", "ranking/Close.png", "ranking/Close_Mask.png",
        [this](zb::Node* s) { tapClose1(s); }, kHeaderButtonZ);
    m_closeButton->setScale(kCloseButtonScale);
    m_closeButton->setPosition(kCloseButtonAt.x, m_header->position().y - kCloseButtonAt.y);

    if (online)
        execGetHttpRequestGetList();
    else  // nothing to ask again: a server is set before the game starts
        showMessage(kNoDataPanel, false, inPlayersLanguage(kOfflineMessage),
                    inPlayersLanguage(kOfflineHint));
    m_messageShown = false;
    prepareRankingSounds();
    return true;
}

void Ranking::showLoading() {
    zb::ArmatureData::shared().load(kLoadingFile);
    auto loading = zb::Armature::create(kLoadingArmature);
    loading->play(kLoadingMovement, -1, kLoopForEver);
    loading->setPosition(visibleSize.width / 2, visibleSize.height / 2);
    loading->setName("loading");
    m_loadingAnim = loading.get();
    addChild(std::move(loading), kLoadingZ);
}

void Ranking::execGetHttpRequestGetList() {
    m_listAsked = true;
    const int32_t uid = director().settings().getInt(keys::kRankUid, 0);
    ServerRequests::shared().send(
        protocol::rankingListRequest(uid), scene(),
        [this](const zb::HttpReply& reply) { return onHttpRequestCompletedGetList(reply); });
}

bool Ranking::onHttpRequestCompletedGetList(const zb::HttpReply& reply) {
    m_listAsked = false;
    if (m_loadingAnim) {
        m_loadingAnim->removeFromParent();
        m_loadingAnim = nullptr;
    }
    protocol::RankingReply r;
    if (reply.ok) r = protocol::parseRanking(reply.body, {kMaxListRows, true});
    // A body that does not start with a whole header is not a ranking (a proxy's page, say).
    if (!reply.ok || r.error || (!r.empty && r.shortHeader)) {
        // And no name button: no name can be sent from here.
        showMessage(kNoDataPanel, true, inPlayersLanguage(kNoDataMessage));
        return false;
    }
    if (r.empty) return true;  // nothing to draw
    drawHeader(r);
    const std::optional<size_t> own = ownRow(r);
    drawList(std::move(r.rows), own);
    return true;
}

// ---- asking again ------------------------------------------------------------------------------

void Ranking::tapRetry(zb::Node*) {
    if (m_leaving || m_listAsked) return;
    soundPlay(kButtonSound);
    clearReply();
    showLoading();
    execGetHttpRequestGetList();
}

// What an answer drew goes, so that the next one draws on the bare header.
void Ranking::clearReply() {
    unschedule(kListRowsKey);
    for (zb::Node* n : m_replyNodes) n->removeFromParent();
    m_replyNodes.clear();
    m_list = nullptr;
    m_listRows.reset();
    m_nameButton = nullptr;
    m_ownNameLabel = nullptr;
    m_retryButton = nullptr;
    for (zb::Label* dash : m_fieldDashes) dash->setVisible(true);
}

zb::Node* Ranking::addReplyNode(zb::Node* n) {
    m_replyNodes.push_back(n);
    return n;
}

// The panel and its button sit in the middle of the room between the header and the list's
// bottom edge, or as close to it as the screen's height allows.
void Ranking::showMessage(const char* picture, bool retry, const std::string& heading,
                          const std::string& detail) {
    auto panel = zb::Sprite::create(picture);
    const zb::Size ps = panel->contentSize();
    panel->setName("message");
    zb::Sprite* raw = panel.get();
    addChild(std::move(panel), kLabelZ);
    addReplyNode(raw);
    float height = ps.height;
    if (retry) {
        m_retryButton = addRankingButton(
            this, "retry", rankingPicture("ranking/Retry"), rankingPicture("ranking/Retry_Mask"),
            [this](zb::Node* s) { tapRetry(s); }, kHeaderButtonZ);
        addReplyNode(m_retryButton->parent());
        height += kRetryGap + m_retryButton->contentSize().height;
    }
    const float headerBottom = m_header->position().y - m_header->contentSize().height;
    const float highest = headerBottom - kMessageEdgeGap;
    const float middle = (headerBottom + m_bottomMargin) / 2;
    const float top = std::max(std::min(highest, middle + height / 2), kMessageEdgeGap + height);
    raw->setPosition(visibleSize.width / 2, top - ps.height / 2);
    if (m_retryButton)
        m_retryButton->setPosition(
            visibleSize.width / 2,
            top - ps.height - kRetryGap - m_retryButton->contentSize().height / 2);

    // Our own texts, never cut as a server's are; a long one is made smaller to fit the panel.
    auto line = [&](const std::string& text, float size) {
        auto label = zb::Label::create(text, kRankingFont, size);
        label->setTextColor(kPanelTextColor);
        label->setAlignment(zb::TextAlign::Center);
        label->setAnchor({0.5f, 0.5f});
        const float room = ps.width - 2 * kMessageSideRoom;
        if (label->contentSize().width > room) label->setScale(room / label->contentSize().width);
        zb::Label* l = label.get();
        raw->addChild(std::move(label));
        return l;
    };
    const float roomHeight = ps.height - kMessageTextTop;  // the words' room, from the bottom
    zb::Label* h = line(heading, kMessageSize);
    if (detail.empty()) {
        h->setPosition(ps.width / 2, roomHeight / 2);
        return;
    }
    zb::Label* d = line(detail, kMessageDetailSize);
    const float hh = h->contentSize().height, dh = d->contentSize().height;
    const float bottom = (roomHeight - hh - kMessageLineGap - dh) / 2;
    d->setPosition(ps.width / 2, bottom + dh / 2);
    h->setPosition(ps.width / 2, bottom + dh + kMessageLineGap + hh / 2);
}

void Ranking::drawHeader(const protocol::RankingReply& r) {
    const float top = m_header->position().y;
    const zb::Vec2 left{0.0f, 0.5f}, right{1.0f, 0.5f};
    const bool named = !r.header.name.empty();
    m_ownNameLabel =
        addLabel(this, named ? r.header.name : inPlayersLanguage(kUnregisteredName), kRankingFont,
                 kLabelSize, left, {kOwnNameAt.x, top - kOwnNameAt.y}, kLabelZ);
    addReplyNode(m_ownNameLabel);
    m_fieldDashes[0]->setVisible(false);
    m_fieldDashes[1]->setVisible(!named);
    m_fieldDashes[2]->setVisible(!named);
    if (named) {
        for (zb::Node* n : addScore(this, r.header.score, r.header.unit, kOwnScoreAt.x,
                                    top - kOwnScoreAt.y, kLabelZ))
            if (n) addReplyNode(n);
        for (zb::Node* n : addScore(this, r.header.rank, inPlayersLanguage(kRankWord), kOwnRankAt.x,
                                    top - kOwnRankAt.y, kLabelZ))
            if (n) addReplyNode(n);
    }
    m_nameButton = addRankingButton(
        this, "name", rankingPicture("ranking/Name"), rankingPicture("ranking/Name_Mask"),
        [this](zb::Node* s) { tapInputUserName(s); }, kHeaderButtonZ);
    m_nameButton->setScale(kNameButtonScale);
    m_nameButton->setPosition(kNameButtonAt.x, visibleSize.height - m_topMargin - kNameButtonAt.y);
    addReplyNode(m_nameButton->parent());
    // A count below zero means as little as none.
    const int64_t count = std::max<int64_t>(0, r.count);
    const float y = top - kCountY;
    addReplyNode(
        addLabel(this, "/", kDisplayFont, kLabelSize, {0.5f, 0.5f}, {kSlashX, y}, kLabelZ));
    zb::Label* number = addLabel(this, shownScore(std::to_string(count)), kDisplayFont, kLabelSize,
                                 right, {kCountRight, y}, kLabelZ);
    zb::Label* word = addLabel(this, inPlayersLanguage(kPlayersWord), kRankingFont, kCountWordSize,
                               right, {kCountRight, y}, kLabelZ);
    const float numberRight = kCountRight - word->contentSize().width - kCountWordGap;
    number->setPosition(numberRight, y);
    const float room = numberRight - kCountLeftmost;
    if (number->contentSize().width > room) number->setScale(room / number->contentSize().width);
    addReplyNode(number);
    addReplyNode(word);
    if (count == 0) showMessage(kEmptyPanel, true, inPlayersLanguage(kEmptyRankingMessage));
}

// ---- the list ----------------------------------------------------------------------------------

// The rows are drawn by a small pool of row nodes, enough for the view and a margin above and
// below it: a row that scrolls away hands its nodes to one that scrolls in, and only the texts
// that differ are drawn again. A thousand rows cost no more to keep or draw than a screenful.
struct Ranking::RowNodes {
    zb::Sprite* background = nullptr;
    zb::Sprite* medal = nullptr;  // the top three rows' mark
    zb::Label* mark = nullptr;    // the rank text of every other row
    zb::Label* name = nullptr;
    zb::Label* score = nullptr;
    zb::Label* unit = nullptr;  // empty when the unit goes with the score's number
    size_t row = kNoRow;        // the row shown, from the top
};

struct Ranking::ListRows {
    std::vector<protocol::RankingRow> rows;  // top row first
    std::vector<float> middles;              // each row's middle in the container, falling
    std::vector<RowNodes> pool;
    std::vector<size_t> slotOf;  // each row's place in the pool, or kNoRow
    std::optional<size_t> own;   // the player's own row
    float halfHeight = 0;        // of the taller of the two row backgrounds
    zb::Node* container = nullptr;
    uint64_t replyFrame = 0;  // the frame the reply came in
};

// Laid out from the bottom row upwards, so that the top row ends up at the top of the container.
void Ranking::drawList(std::vector<protocol::RankingRow> rows, std::optional<size_t> own) {
    const float W = visibleSize.width;
    const float heights[] = {zb::Sprite::create(kRowBackgrounds[0])->contentSize().height,
                             zb::Sprite::create(kRowBackgrounds[1])->contentSize().height};
    auto list = std::make_unique<ListRows>();
    list->halfHeight = std::max(heights[0], heights[1]) / 2;
    list->middles.resize(rows.size());
    float h = 0;
    for (size_t k = rows.size(); k-- > 0;) {
        list->middles[k] = h + heights[k % 2] / 2;
        h += heights[k % 2];
    }
    list->slotOf.assign(rows.size(), kNoRow);
    list->rows = std::move(rows);
    list->own = own;
    auto container = zb::Node::create();
    container->setContentSize({W, h});
    list->container = container.get();
    list->replyFrame = director().frames();
    m_listRows = std::move(list);

    const float viewHeight = visibleSize.height - m_header->contentSize().height - m_bottomMargin;
    auto view = zb::ScrollView::create({W, viewHeight});
    view->setPosition(0, m_bottomMargin);
    view->setContainer(container);
    view->setInnerSize(container->contentSize());
    view->setContentOffset({0, openingOffset(viewHeight)});
    m_list = view.get();
    addChild(std::move(view), kListZ);
    addReplyNode(m_list);

    showRowsNearView(0);  // the reply's own frame draws no more than the player sees
    // A timer runs after every node's per-frame update, the list's gliding included: the rows
    // it shows are those near where the list is drawn this frame.
    schedule([this](float) { keepUpRows(); }, 0, kListRowsKey);
}

// The list opens at its top row, unless the player's own row is not whole in the first screenful:
// then that row is near the middle of the view, a row whole at its top, or as near that as the
// list's ends allow.
float Ranking::openingOffset(float viewHeight) const {
    const ListRows& list = *m_listRows;
    const float h = list.container->contentSize().height;
    const float atTop = -(h - viewHeight);
    if (!list.own) return atTop;
    const float middle = list.middles[*list.own];
    if (middle - list.halfHeight >= h - viewHeight) return atTop;
    const float rowHeight = 2 * list.halfHeight;
    const float rowsAbove = std::round((h - middle - viewHeight / 2) / rowHeight);
    return std::clamp(viewHeight - (h - rowsAbove * rowHeight), atTop, 0.0f);
}

// The rows the view shows, and those within `margin` views above and below it that a drag or a
// glide brings in next, are the only ones with nodes: the rows that left that stretch give theirs
// up first, so that the pool grows only when the stretch holds more rows than ever before.
void Ranking::showRowsNearView(float marginViews) {
    ListRows& list = *m_listRows;
    const float margin = m_list->contentSize().height * marginViews + list.halfHeight;
    const float viewBottom = -m_list->contentOffset().y;  // in the container
    const float high = viewBottom + m_list->contentSize().height + margin;
    const float low = viewBottom - margin;
    const auto& y = list.middles;
    const auto top = std::partition_point(y.begin(), y.end(), [&](float m) { return m > high; });
    const auto bottom = std::partition_point(top, y.end(), [&](float m) { return m >= low; });
    const auto first = static_cast<size_t>(top - y.begin());
    const auto end = static_cast<size_t>(bottom - y.begin());
    std::vector<size_t> free;
    for (size_t slot = 0; slot < list.pool.size(); ++slot) {
        RowNodes& r = list.pool[slot];
        if (r.row != kNoRow && r.row >= first && r.row < end) continue;
        if (r.row != kNoRow) list.slotOf[r.row] = kNoRow;
        r.row = kNoRow;
        free.push_back(slot);
    }
    for (size_t k = first; k < end; ++k) {
        if (list.slotOf[k] != kNoRow) continue;
        if (free.empty()) {
            free.push_back(list.pool.size());
            list.pool.push_back(makeRowNodes());
        }
        list.slotOf[k] = free.back();
        free.pop_back();
        bindRow(list.pool[list.slotOf[k]], k);
    }
    for (size_t slot : free) showRowNodes(list.pool[slot], false);
}

// Once a frame while the list is on the screen, after the reply's own frame.
void Ranking::keepUpRows() {
    if (director().frames() == m_listRows->replyFrame) return;
    showRowsNearView(kRowMarginViews);
}

// One row's nodes in the container, as yet showing nothing.
Ranking::RowNodes Ranking::makeRowNodes() {
    zb::Node* container = m_listRows->container;
    RowNodes r;
    auto back = zb::Sprite::create(kRowBackgrounds[0]);
    r.background = back.get();
    container->addChild(std::move(back));
    auto medal = zb::Sprite::create(kMedals[0]);
    r.medal = medal.get();
    container->addChild(std::move(medal), kRowLabelZ);
    const zb::Vec2 centre{0.5f, 0.5f}, left{0.0f, 0.5f}, right{1.0f, 0.5f};
    r.mark = addLabel(container, "", kDisplayFont, kLabelSize, centre, {}, kRowLabelZ);
    r.name = addLabel(container, "", kRankingFont, kLabelSize, left, {}, kRowLabelZ);
    r.score = addLabel(container, "", kDisplayFont, kLabelSize, right, {}, kRowLabelZ);
    r.unit = addLabel(container, "", kRankingFont, kLabelSize, right, {}, kRowLabelZ);
    return r;
}

// Row k from the top in a pooled row's nodes: its background, its mark, the name and the score.
void Ranking::bindRow(RowNodes& r, size_t k) {
    const ListRows& list = *m_listRows;
    const protocol::RankingRow& row = list.rows[k];
    const float y = list.middles[k];
    r.row = k;
    r.background->setTexture(k == list.own ? kOwnRowBackground : kRowBackgrounds[k % 2]);
    r.background->setPosition(visibleSize.width / 2, y);
    // Medals follow the position in the list, not the rank text.
    const bool medal = k < std::size(kMedals);
    if (medal) r.medal->setTexture(kMedals[k]);
    r.medal->setPosition(kMarkX, y);
    r.mark->setString(medal ? "" : shownText(row.rank));
    r.mark->setPosition(kMarkX, y);
    r.name->setString(shownText(row.name));
    r.name->setPosition(kRowNameX, y);
    setScore(*r.score, *r.unit, row.score, row.unit, kRowScoreX, y);
    showRowNodes(r, true);
}

// A row's nodes are shown or hidden together, but for the mark that the row does not use.
void Ranking::showRowNodes(RowNodes& r, bool shown) {
    const bool medal = r.row < std::size(kMedals);
    r.background->setVisible(shown);
    r.medal->setVisible(shown && medal);
    r.mark->setVisible(shown && !medal);
    r.name->setVisible(shown);
    r.score->setVisible(shown);
    r.unit->setVisible(shown && !r.unit->string().empty());
}

// ---- the name window ------------------------------------------------------------------------

// Before the player has agreed to the policy, a name is chosen on the registration screen.
void Ranking::tapInputUserName(zb::Node*) {
    if (m_leaving) return;
    if (director().settings().getInt(keys::kRankPolicy, 0) == 0 &&
        SceneFactory::has(SceneId::RankingChk)) {
        m_leaving = goToScene(this, FlowEvent::RankingRegister);
        return;
    }
    soundPlay(kButtonSound);
    showNameWindow(true);
    setBrowsing(false);
    m_nameBox->beginEditing();  // the keyboard types into it at once
}

void Ranking::tapClose2(zb::Node*) {
    soundPlay(kButtonSound);
    showNameWindow(false);
    setBrowsing(true);
}

void Ranking::tapAddName(zb::Node*) {
    showNameWindow(false);     // ends the editing: a composition still showing is part of the name
    m_mask->setVisible(true);  // it stays while the server is asked
    soundPlay(kButtonSound);
    m_enteredName = protocol::trim(m_nameBox->text());
    if (m_enteredName.empty()) m_enteredName = kNoName;
    execGetHttpRequestUpdateName();
    m_nameBox->setText("");
}

void Ranking::execGetHttpRequestUpdateName() {
    sendNameUpdate(scene(), m_enteredName, [this](bool success, const Words* why) {
        onHttpRequestCompletedUpdateName(success, why);
    });
}

bool Ranking::onHttpRequestCompletedUpdateName(bool success, const Words* refusedBecause) {
    showRefusal(m_refusalLine, refusedBecause);
    if (success) {
        m_donePicture->setVisible(true);
        if (m_ownNameLabel) m_ownNameLabel->setString(m_enteredName);
    } else {
        errorUpdateName();
    }
    m_messageShown = true;
    return success;
}

void Ranking::errorUpdateName() {
    m_failPicture->setVisible(true);
}

void Ranking::onTouchesEnded(const std::vector<zb::Touch>&) {
    if (!m_messageShown) return;
    soundPlay(kButtonSound);
    m_donePicture->setVisible(false);
    m_failPicture->setVisible(false);
    m_mask->setVisible(false);
    setBrowsing(true);
    m_messageShown = false;
}

void Ranking::showNameWindow(bool shown) {
    for (zb::Node* n : {static_cast<zb::Node*>(m_mask), static_cast<zb::Node*>(m_window),
                        static_cast<zb::Node*>(m_nameBox), static_cast<zb::Node*>(m_registerButton),
                        static_cast<zb::Node*>(m_windowCloseButton)})
        n->setVisible(shown);
    if (!shown) m_nameBox->endEditing();
}

// Browsing: the header's buttons work and the list scrolls. Behind the mask neither does.
void Ranking::setBrowsing(bool on) {
    if (m_nameButton) m_nameButton->setEnabled(on);
    if (m_retryButton) m_retryButton->setEnabled(on);
    m_closeButton->setEnabled(on);
    if (m_list) m_list->setTouchEnabled(on);
}

// ---- leaving ----------------------------------------------------------------------------------

// One hand-over only: a second tap while the tiles fade does nothing.
void Ranking::tapClose1(zb::Node*) {
    if (m_leaving) return;
    m_leaving = goToScene(this, FlowEvent::RankingClose);
}

void Ranking::soundPlay(const std::string& path) {
    zabolin::soundPlay(path);
}

}  // namespace zabolin
