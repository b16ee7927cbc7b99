/*
 * Builds the server's web pages as complete HTML strings: the ranking board, a notice for when the
 * ranking cannot be read, and the privacy policy in Japanese and English. Each page function fills
 * a Look with the way to the root, joins a body from the title band and its own sections, and
 * hands both to document, which adds the head and the style sheet. Players' names and the
 * operator's contact pass through htmlEscape as they are joined in; other text goes in as it
 * stands. Calls share nothing but constants.
 */
#include "server/portal_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zabolin::server {
namespace {

// The game's menu look: warm cream ground, warm brown text, the orange cat for the title band
// with the game's icon, the first three places in the medals' gold, silver and bronze. Every text
// stands out from its ground by at least 4.5:1 (3:1 when large); the white heading by its outline.
constexpr char kStyle[] = R"css(
* { box-sizing: border-box; }
body { margin: 0; background: #FFF4E0; color: #5E4330; -webkit-text-size-adjust: 100%;
       font: 16px/1.65 system-ui, "Hiragino Sans", "IPAGothic", "Noto Sans CJK JP", Meiryo,
             sans-serif; }
.band { background: #E69F00; border-bottom: 4px solid #A86F00; text-align: center;
        padding: 0.6em 1em; }
.band h1 { margin: 0; color: #fff; font-size: 2em; line-height: 1.25; letter-spacing: 0.02em;
           display: flex; align-items: center; justify-content: center; gap: 0.35em;
           text-shadow: -2px 0 #684800, 2px 0 #684800, 0 -2px #684800, 0 2px #684800,
                        -2px -2px #684800, 2px 2px #684800, -2px 2px #684800, 2px -2px #684800; }
.band .logo { width: 1.75em; height: 1.75em; flex: none; }
main { max-width: 44em; margin: 0 auto; padding: 1em 0.8em 1.5em; }
p, li, dd { text-wrap: pretty; }  /* no word left alone on a paragraph's last line */
h1, h2, .lead, .count, .empty { text-wrap: balance; }
.lead { text-align: center; color: #8A644A; font-weight: bold; margin: 0 0 1em; }
.lead span { display: block; font-weight: normal; font-size: 0.9em; }
.lead .ja { display: inline-block; font-weight: bold; font-size: 1em; }  /* a phrase wraps whole */
.card { background: #FFFDF8; border: 2px solid #E9CFA9; border-radius: 14px;
        box-shadow: 0 3px 0 rgba(0, 0, 0, 0.18); padding: 0.9em 1em 1.1em; margin: 0 0 1.4em; }
h2 { color: #8A644A; font-size: 1.35em; line-height: 1.3; margin: 0 0 0.3em; }
h3 { color: #8A644A; font-size: 1.05em; margin: 1.4em 0 0.2em; }
h2 .en, th .en { font-weight: normal; color: #7A5A42; }
h2 .en { font-size: 0.7em; margin-left: 0.4em; }
p, ul, dl { margin: 0.4em 0; }
ul { padding-left: 1.3em; }
a { color: #A34E00; }
.count { color: #8A644A; font-size: 0.9em; margin: 0 0 0.6em; }
.count span { display: inline-block; }  /* the English wraps as a whole on a phone */
.board { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
.board th { font-size: 0.8em; line-height: 1.3; color: #8A644A; text-align: left;
            padding: 0.3em 0.4em; border-bottom: 2px solid #E9CFA9; }
.board th .en { display: block; }
.board td { padding: 0.4em; border-bottom: 1px solid #F1E2CC; }
.board tbody tr:nth-child(even) td { background: #FFF7EA; }
.board .rank { width: 2.8em; text-align: center; }
.board .name { font-weight: bold; overflow-wrap: break-word; }
.board .score { text-align: right; white-space: nowrap; font-weight: bold; }
.medal { display: inline-block; min-width: 2em; height: 2em; line-height: 1.75em;
         border-radius: 1em; border: 2px solid; color: #4A2F1C; font-weight: bold;
         box-shadow: inset 0 0 0 2px rgba(255, 255, 255, 0.5), 0 2px 0 rgba(0, 0, 0, 0.18); }
.r1 .medal { background: #FFD54A; border-color: #B8860B; }
.r2 .medal { background: #D9DEE4; border-color: #7D8791; }
.r3 .medal { background: #E2A36B; border-color: #8E5528; }
.unnamed { color: #7A5A42; font-weight: normal; }  /* upright: Japanese has no italic */
.verified, .unmarked { display: inline-block; width: 1.5em; height: 1.5em; line-height: 1.5em;
                      margin-left: 0.35em; font-size: 0.8em; vertical-align: 0.1em; }
.verified { border-radius: 50%; background: #00775A; color: #fff; text-align: center; }
.legend { color: #8A644A; font-size: 0.85em; margin: 0.7em 0 0; }
.legend .verified { margin: 0 0.3em 0 0; }
.empty { text-align: center; padding: 1.5em 0.5em; }
.empty span { display: block; }
.langs { text-align: center; margin: 0 0 1em; }
.langs a { display: inline-block; margin: 0.2em; padding: 0.3em 1.1em; background: #FFFDF8;
           border: 2px solid #E9CFA9; border-radius: 999px; box-shadow: 0 3px 0 rgba(0, 0, 0, 0.18);
           color: #8A644A; font-weight: bold; text-decoration: none; }
.summary { background: #FFF1D6; border-radius: 10px; padding: 0.6em 0.9em; }
dt { font-weight: bold; color: #8A644A; margin-top: 0.6em; }
dd { margin: 0; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 0.85em; background: #F6E7CF;
       padding: 0.05em 0.3em; border-radius: 4px; white-space: nowrap; }
.command { display: block; margin: 0.3em 0 0; padding: 0.4em 0.6em; white-space: pre-wrap;
           overflow-wrap: anywhere; }
.contact { background: #FFF1D6; border-left: 4px solid #E69F00; border-radius: 4px;
           padding: 0.5em 0.8em; overflow-wrap: anywhere; }
footer { text-align: center; font-size: 0.95em; padding: 0 1em 2em; }
@media (max-width: 30em) {
  main { padding: 0.8em 0.5em 1.2em; }
  .card { padding: 0.8em 0.7em 1em; }
  .board th, .board td { padding: 0.4em 0.25em; }
}
@media (max-width: 22em) {
  .board { font-size: 0.9em; }
  .board .name { overflow-wrap: anywhere; }  /* the longest name next to the highest score */
}
)css";

// Where a page lies and what it may show: `toRoot` leads from the page back to the root.
struct Look {
    // Put straight in front of a path, so it is either empty or ends in a slash. It is a view: the
    // text behind it must outlive the Look, which holds here because each Look lives only as long
    // as the page function that makes it.
    std::string_view toRoot;
    bool logo;
};

// The address is relative, so the pages also work when a proxy serves them below some path of its
// own.
std::string logoAddress(const Look& look) {
    return std::string(look.toRoot) + kLogoPath;
}

// Wraps a finished body into a whole page. Title and body are copied in unchanged, so anything in
// them that came from outside must have been escaped by the caller. The style sheet is written
// into each page, which saves a second request and leaves no style address to keep in step.
std::string document(std::string_view title, std::string_view body, const Look& look) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>";
    html += title;
    html += "</title>\n";
    // The same file serves as tab icon here and as picture in the band. Without a logo neither is
    // written, so no page points at a picture the server does not have.
    if (look.logo)
        html += "<link rel=\"icon\" type=\"image/svg+xml\" href=\"" + logoAddress(look) + "\">\n";
    html += "<style>";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n";
    html += body;
    html += "</body>\n</html>\n";
    return html;
}

// The title band: the game's icon (when this server has it) beside the game's name.
std::string band(const Look& look) {
    std::string html = "<header class=\"band\"><h1>";
    // The alt text is empty because the game's name follows as text; a screen reader would
    // otherwise announce it twice. Width and height reserve the picture's room before the style
    // applies.
    if (look.logo)
        html += "<img class=\"logo\" src=\"" + logoAddress(look) +
                "\" alt=\"\" width=\"56\" height=\"56\">";
    return html + "<span>Zabolin!</span></h1></header>\n";
}

// Edits the text in place. The search goes on behind the inserted text, so a replacement that
// itself contains the marker is left as it is and cannot keep the loop running. The marker must
// not be empty, since an empty one is found at every position.
void replaceAll(std::string& text, std::string_view marker, const std::string& with) {
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + with.size()))
        text.replace(at, marker.size(), with);
}

// "1234567" → "1,234,567", as the game writes scores.
std::string groupedDigits(int64_t value) {
    // The sign is taken off first so that the grouping below counts digits alone: -1234 is grouped
    // as 1234 and gives -1,234, and -123 does not become -,123.
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from it to the end are a multiple of three.
        // For 1234567 that is at i = 1 (six left) and i = 4 (three left). The test for i > 0 keeps
        // 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// ---- The policy -----------------------------------------------------------------------------

constexpr char kContactMarker[] = "@CONTACT@";
// Stands where a whole paragraph goes, not inside one: addresses() brings its own p element. What
// it says depends on the rate limit's settings, so it cannot be fixed text.
constexpr char kAddressesMarker[] = "@ADDRESSES@";
// These defaults replace the marker without passing through htmlEscape, so they must stay free of
// characters that HTML treats specially.
constexpr char kDefaultContactJa[] = "このサーバーの運営者";
constexpr char kDefaultContactEn[] = "the operator of this server";

// The text makes promises about what the server stores, logs and shows. A change to any of these,
// or to figures written out here such as the eight characters of a name or the top 100, has to be
// carried into this text and its English twin by hand. The section's id is the target of the
// language links in policyPage, and both markers must stay in place for the paragraphs to be
// filled in.
constexpr char kPolicyJa[] = R"html(<section class="card" id="ja" lang="ja">
<h2>プライバシーポリシー</h2>
<p class="summary">このスコアサーバーがプレイヤーごとに保存するのは、ランダムなプレイヤーID、あなたが決めた名前、ベストスコア、そのベストスコアに到達した順番、そのベストスコアのリプレイを確かめた結果の5つだけです。IPアドレスは保存せず、Cookieやアクセス解析は使わず、情報を誰かに渡すこともありません。</p>

<h3>保存する情報</h3>
<dl>
<dt>プレイヤーID</dt>
<dd>最初にスコアか名前が届いたときに、サーバーがランダムに決める番号です。ゲームはこの番号をあなたのコンピューターに保存し、次からあなたの記録を見つけるのに使います。端末やアカウントなど、あなたに関する情報から作るものではなく、ほかのプレイヤーには表示しません。</dd>
<dt>名前</dt>
<dd>ランキング画面で入力した名前（8文字まで）です。ランキング画面からいつでも変えられます。本名ではなくニックネームを使ってください。</dd>
<dt>ベストスコア</dt>
<dd>あなたの最高得点です。</dd>
<dt>ベストスコアに到達した順番</dt>
<dd>ベストスコアが届いた順につける通し番号です。同じ点数のときに、先に到達した人を上にするためだけに使います。日付や時刻は保存しません。</dd>
<dt>リプレイを確かめた結果</dt>
<dd>ベストスコアといっしょに届いたリプレイをサーバーがもう一度プレイして、ちょうどそのスコアになったか、ほかのスコアになったかです。リプレイそのものは、もう一度プレイし終えたらすぐに消します。ベストスコアが変わると、この結果も消えます。</dd>
</dl>
<p>これ以外の情報（メールアドレス、端末IDや広告ID、位置情報、アカウントなど）は保存しません。</p>

<h3>ゲームが送る情報</h3>
<ul>
<li>ベストスコアを更新したとき：プレイヤーIDと新しいスコア、そしてサーバーがもう一度プレイして確かめるための、そのゲームのリプレイ（乱数の種、タッチの位置と時刻、ゲームのバージョン）</li>
<li>ランキング画面で名前を入力したとき：プレイヤーIDと名前</li>
<li>ランキングを開いたとき：あなた自身の順位を表示するためのプレイヤーID</li>
<li>どのゲームのどの種類の端末からの要求かを示す、全員に共通の決まった値</li>
</ul>

<h3>公開する情報</h3>
<p>上位100人の名前・ベストスコア・順位は、このサーバーのトップページとゲームのランキング画面で、誰でも見られます。リプレイでちょうどそのスコアになったベストスコアには、トップページで ✓ の印がつきます。リプレイがほかのスコアになったベストスコアは、トップページには出しません。あなた自身の順位はあなたのゲームにだけ表示します。プレイヤーIDは公開しません。</p>

<h3>通信アドレスとログ</h3>
@ADDRESSES@
<p>ログには要求ごとに1行だけ、メソッド（GET など）、要求されたパス（パラメーターは除く）、結果のコード、応答にかかった時間を書きます。IPアドレス、プレイヤーID、名前、スコアは書きません。ほかに書くのは、サーバーの起動と停止、データベースの障害だけで、プレイヤーの情報は含みません。</p>

<h3>Cookieとトラッキング</h3>
<p>このサーバーのページとランキングは、Cookie、アクセス解析、広告、外部のサービスを使いません。情報を売ったり渡したりすることはありません。</p>

<h3>保存する期間</h3>
<p>ランキングを運営しているあいだ保存します。ゲームのデータを消すと、ゲームはプレイヤーIDを忘れ、次は新しい記録として始まります。古い記録は名前とスコアのままランキングに残るので、消してほしいときは、データを消す前にプレイヤーIDを控えておいてください。</p>

<h3>記録の削除</h3>
<p>記録を削除してほしいときは、プレイヤーIDを添えて下の連絡先に依頼してください。そのIDの名前とベストスコアを削除します。</p>
<p>プレイヤーIDは、ゲームのデータフォルダ（ふつうは <code>~/.local/share/zabolin/</code>、<code>--data-dir</code> を指定したときはそのフォルダ）の <code>settings.db</code> に、<code>RANK_UID</code> という名前で保存されています。たとえば次のコマンドで表示できます：<code class="command">sqlite3 ~/.local/share/zabolin/settings.db "SELECT value FROM settings WHERE key='RANK_UID'"</code></p>
<p class="contact">連絡先：@CONTACT@</p>

<h3>このポリシーの変更</h3>
<p>このページに書いた以上の情報を保存するようになるときは、その前にこのページでお知らせします。</p>
</section>
)html";

// Section for section the same as the Japanese text, with the same two markers. policyPage fills
// each text separately, so a marker lost from one leaves only that language without its paragraph.
constexpr char kPolicyEn[] = R"html(<section class="card" id="en" lang="en">
<h2>Privacy policy</h2>
<p class="summary">For each player this score server keeps five things: a random player id, the name you chose, your best score, the order in which that best score was reached, and what the check of that best's replay showed. It stores no network addresses, uses no cookies or analytics, and passes nothing on to anyone.</p>

<h3>What is stored</h3>
<dl>
<dt>Player id</dt>
<dd>A random number the server picks when it first gets a score or a name from your game. The game keeps it on your computer to find your entry again. It is not made from your device, your account or anything else about you, and it is never shown to other players.</dd>
<dt>Name</dt>
<dd>The name you typed in the ranking screen, up to eight characters. You can change it at any time from the ranking screen. Please use a nickname, not your real name.</dd>
<dt>Best score</dt>
<dd>Your highest score.</dd>
<dt>Order of arrival</dt>
<dd>A running number counting best scores as they arrive, used only to put whoever reached an equal score first ahead. No date or time of day is kept.</dd>
<dt>Replay check</dt>
<dd>Whether the replay sent with your best score, played again by the server, reached exactly that score or another one. The replay itself is deleted as soon as it has been played again, and the result goes when your best changes.</dd>
</dl>
<p>Nothing else is stored: no e-mail address, no device or advertising identifier, no location, no account.</p>

<h3>What the game sends</h3>
<ul>
<li>When you beat your best score: your player id and the new score, then the replay of that game (its random seed, where and when you touched, the game's version) for the server to play again.</li>
<li>When you enter a name in the ranking screen: your player id and that name.</li>
<li>When you open the ranking: your player id, so that your own place can be shown.</li>
<li>Fixed values saying which game and which kind of device is asking, the same for every player.</li>
</ul>

<h3>What everyone can see</h3>
<p>The top 100 names, with their best scores and places, are public: they are shown on this server's home page and in the game's ranking screen. On the home page a best whose replay reached exactly that score bears a ✓; a best whose replay reached another score is not shown there. Your own place is shown only in your game. Player ids are never shown.</p>

<h3>Network addresses and the log</h3>
@ADDRESSES@
<p>For each request the log holds one line: the method (such as GET), the path asked for (without its parameters), the result code and how long the answer took. It holds no address, no id, no name and no score. Otherwise it notes only when the server starts and stops and when the database fails, never with anything about a player.</p>

<h3>Cookies and tracking</h3>
<p>These pages and the ranking use no cookies, no analytics, no advertising and no outside services. Nothing is sold or passed on.</p>

<h3>How long</h3>
<p>Entries are kept for as long as the ranking runs. If you delete the game's data, the game forgets its player id and starts a new entry next time; the old entry stays in the ranking under its name and score, so if you want it removed, note your player id before deleting the data.</p>

<h3>Having your entry removed</h3>
<p>To have your entry removed, write to the contact below and give your player id. The name and best score kept under that id are then deleted.</p>
<p>The game keeps your player id in <code>settings.db</code> in its data folder (normally <code>~/.local/share/zabolin/</code>, or the folder given with <code>--data-dir</code>), under the key <code>RANK_UID</code>. This command shows it:<code class="command">sqlite3 ~/.local/share/zabolin/settings.db "SELECT value FROM settings WHERE key='RANK_UID'"</code></p>
<p class="contact">Contact: @CONTACT@</p>

<h3>Changes to this policy</h3>
<p>If the server ever keeps more than this page describes, this page will say so first.</p>
</section>
)html";

// What happens to a client's network address, from how long the rate limit keeps it.
constexpr double kSecondsPerMinute = 60.0;
// One day, 86400 seconds. Exactly a day is still quoted, as 1440 minutes; anything longer is
// described by untilStop instead. Only a limit held in this server's memory is treated so: the
// shared one outlives a server's stop, so its minutes are quoted however many they are.
constexpr double kLongestQuotedWait = 24 * 60 * 60.0;  // seconds; beyond it, "until it stops"

// Rounds up, so the page never promises a shorter time than the one given: 60 seconds give 1, 61
// give 2, and half a second gives 1. A positive time therefore never reads as 0 minutes.
int64_t wholeMinutes(double seconds) {
    return static_cast<int64_t>(std::ceil(seconds / kSecondsPerMinute));
}

// One language's words for the paragraph, in the order they are put together.
struct AddressWords {
    // The pieces are joined with nothing between them, so each has to bring its own spacing and
    // punctuation: the English ones end in a space, the Japanese ones need none.
    const char* seen;       // every server sees the address
    const char* notKept;    // with the limit off
    const char* kept;       // with the limit on, then one of:
    const char* untilStop;  //   for a limit so slow that minutes mean nothing
    // A function, not a plain text, because the number falls in the middle of the sentence and
    // English also changes the noun with it. Lambdas without captures convert to this pointer
    // type, which lets the tables below be constexpr.
    std::string (*within)(int64_t minutes);
    // With the limit shared by several servers through one store, instead of kept/within:
    const char* sharedKept;
    // There is no shared counterpart to untilStop, so this has to read well for any number of
    // minutes.
    std::string (*sharedWithin)(int64_t minutes);
    const char* never;  // where it is never written
};

// The values are matched to the fields by position. Most have the same type, so two swapped
// entries would still compile and only the page's wording would show it; a new field needs its
// text at the same place in both tables.
constexpr AddressWords kAddressesJa{
    "サーバーは要求を受けるたびに接続元のIPアドレスを受け取りますが、",
    "返事を送るためだけに使い、要求が終われば何も残しません。",
    "使うのは、一つのアドレスから短い時間に送られる要求の数を制限するためだけです。"
    "アドレスはメモリの中にだけ置き、",
    "遅くともサーバーが止まるときに忘れます。",
    [](int64_t minutes) {
        return "そのアドレスからの最後の要求から" + std::to_string(minutes) +
               "分以内に忘れます（そのあいだだれも接続しなければ、次にだれかが接続したときに）。";
    },
    "使うのは、一つのアドレスから短い時間に送られる要求の数を制限するためだけです。"
    "この制限は複数のサーバーが共有のメモリ上の保存先を通して分け合いますが、"
    "そこに渡すのはアドレスそのものではなく、1時間ごとに取り替える秘密の値と混ぜた要約だけで、",
    [](int64_t minutes) {
        // Ends with the subject of a new sentence, "the address itself", which the last piece of
        // the table completes. Changing either piece alone breaks the grammar of the shared case.
        return "その要約も最後の要求から" + std::to_string(minutes) +
               "分以内に消えます。アドレスそのものは、";
    },
    "データベースにもファイルにもログにも書きません。",
};

// Here each of the pieces that can come before the last one ends a sentence, so the closing one
// stands by itself in every case, unlike in the Japanese shared wording.
constexpr AddressWords kAddressesEn{
    "Like any server, this one sees the network address each request comes from. ",
    "It uses it only to send the answer back and keeps nothing of it once the request is done. ",
    "It uses it only to limit how many requests one address can make in a short time, and holds "
    "it in memory alone: ",
    "it is forgotten when the server stops, if not before. ",
    [](int64_t minutes) {
        // Follows a piece that ends in a colon, hence the small first letter. One minute takes the
        // singular; wholeMinutes gives 1 for any time up to 60 seconds.
        return "it is forgotten within " + std::to_string(minutes) +
               (minutes == 1 ? " minute" : " minutes") +
               " of the last request from it (or, if nobody else connects in the meantime, when "
               "someone next does). ";
    },
    "It uses it only to limit how many requests one address can make in a short time. The "
    "servers share that limit through a common store in memory, which is never given the address "
    "itself, only a digest of it mixed with a secret that is replaced every hour: ",
    [](int64_t minutes) {
        return "the digest too is gone within " + std::to_string(minutes) +
               (minutes == 1 ? " minute" : " minutes") + " of the last request. ";
    },
    "Addresses are never written to the database, to a file or to the log.",
};

// Puts together one language's paragraph: what every server sees, then one of the cases below,
// then where addresses are never written. With 90 seconds and no sharing it takes kept and "within
// 2 minutes"; with 100000 seconds it takes kept and untilStop.
std::string addresses(const AddressWords& words, double forgetsWithin, bool shared) {
    std::string html = std::string("<p>") + words.seen;
    // Zero or less means that the limit is off. It is tested before sharing, because with no limit
    // nothing is kept in a shared store either, whatever the flag says.
    if (forgetsWithin <= 0) {
        html += words.notKept;
    } else if (shared) {
        html += words.sharedKept;
        html += words.sharedWithin(wholeMinutes(forgetsWithin));
    } else {
        html += words.kept;
        html += forgetsWithin > kLongestQuotedWait ? std::string(words.untilStop)
                                                   : words.within(wholeMinutes(forgetsWithin));
    }
    return html + words.never + "</p>";
}

// ---- The ranking ----------------------------------------------------------------------------

constexpr int64_t kMedalPlaces = 3;  // places drawn as coloured medals

// The link names index.html in full and starts from the caller's way to the root: from the root
// itself, with an empty toRoot, it is portal/policy/index.html.
std::string policyLink(std::string_view toRoot) {
    return "<footer><a href=\"" + std::string(toRoot) +
           "portal/policy/index.html\">プライバシーポリシー · <span lang=\"en\">Privacy "
           "policy</span></a></footer>\n";
}

constexpr char kLead[] =
    "<p class=\"lead\"><span class=\"ja\">ネコをなぞってつなげて消す、</span>"
    "<span class=\"ja\">60秒のパズルゲーム</span>"
    "<span lang=\"en\">Chain matching cats to clear them: a 60-second puzzle</span></p>\n";

// Gives the number of ranked players and, if the list holds fewer, how many are shown. With 1234
// ranked and 100 listed the English half reads "1,234 players ranked, the top 100 shown"; with 40
// of each the last part is left out in both languages.
std::string countLine(const RankingPage& ranking) {
    const std::string n = groupedDigits(ranking.rankedPlayers);
    const std::string shown = std::to_string(ranking.top.size());
    // The list's size is unsigned; the cast keeps the comparison between signed numbers. A total
    // that is equal to the list's length, or below it, counts as uncut.
    const bool cut = ranking.rankedPlayers > static_cast<int64_t>(ranking.top.size());
    std::string line = "<p class=\"count\">" + n + "人が参加中";
    if (cut) line += "（上位" + shown + "人を表示）";
    line += " · <span lang=\"en\">" + n + (ranking.rankedPlayers == 1 ? " player" : " players") +
            " ranked";
    if (cut) line += ", the top " + shown + " shown";
    return line + "</span></p>\n";
}

// The mark of a best that its replay proved: a tick with its meaning as text, so it does not rest
// on the colour, and a screen reader says what it is.
constexpr char kVerifiedMark[] =
    "<span class=\"verified\" role=\"img\" aria-label=\"リプレイで確認済み · verified by its "
    "replay\" title=\"リプレイで確認済み · verified by its replay\">✓</span>";

// The tick is hidden from screen readers here because the sentence beside it already says what it
// means; in the rows the tick stands alone and carries its own label.
constexpr char kVerifiedLegend[] =
    "<p class=\"legend\"><span class=\"verified\" aria-hidden=\"true\">✓</span>"
    "このスコアに到達したゲームのリプレイを、サーバーがもう一度プレイして確かめました。"
    "<span lang=\"en\"> The server played this best's replay again and it reached exactly this "
    "score.</span></p>\n";

// `marks`: the board shows marks, so every score keeps the mark's room and the digits line up.
std::string row(const RankedPlayer& p, bool marks) {
    // The place comes from the player's entry, not from the row's position, so players given an
    // equal place show the same number and the same medal.
    const std::string rank = std::to_string(p.rank);
    std::string html = "<tr";
    // Gives r1, r2 or r3, the class from which the style sheet takes the medal's colours. Places
    // are expected to start at 1, and raising kMedalPlaces needs a matching rule in kStyle, or the
    // new medal has no colours of its own.
    if (p.rank <= kMedalPlaces) html += " class=\"r" + rank + "\"";
    html += "><td class=\"rank\">";
    html += p.rank <= kMedalPlaces ? "<span class=\"medal\">" + rank + "</span>" : rank;
    html += "</td><td class=\"name\">";
    // The name is text a player typed, so it is escaped; the label for an empty name is markup of
    // our own and must not be, or its tags would show as text.
    html += p.name.empty() ? "<span class=\"unnamed\">名無し · no name</span>" : htmlEscape(p.name);
    html += "</td><td class=\"score\">" + groupedDigits(p.score);
    // Only Verified earns the tick. Any other mark looks the same as no mark at all: an empty box
    // of the tick's size if some other row has one, otherwise nothing.
    if (p.mark == ReplayMark::Verified)
        html += kVerifiedMark;
    else if (marks)
        html += "<span class=\"unmarked\"></span>";
    return html + "</td></tr>\n";
}

// Builds the card with the ranking's heading and either the table or an invitation to play. Rows
// keep the order in which the list arrives; nothing is sorted or left out here, so both are up to
// whoever fills the RankingPage.
std::string board(const RankingPage& ranking) {
    std::string html =
        "<section class=\"card\">\n<h2>ランキング<span class=\"en\" "
        "lang=\"en\">Ranking</span></h2>\n";
    // Returns before the count line and the table, so an empty ranking shows neither "0 players"
    // nor a table with headings alone. The section opened above is closed in this text.
    if (ranking.top.empty())
        return html +
               "<p class=\"empty\">まだだれもランキングに載っていません。最初の1人になろう！"
               "<span lang=\"en\">No scores yet. Play a game and be the first on the "
               "board!</span></p>\n</section>\n";
    html += countLine(ranking);
    html +=
        "<table class=\"board\">\n<thead><tr>"
        "<th class=\"rank\">順位<span class=\"en\" lang=\"en\">Rank</span></th>"
        "<th>名前<span class=\"en\" lang=\"en\">Name</span></th>"
        "<th class=\"score\">ベストスコア<span class=\"en\" lang=\"en\">Best score</span></th>"
        "</tr></thead>\n<tbody>\n";
    // Looked up before the first row is written, because that row already has to know whether a
    // later one bears a tick: if only the tenth is verified, the nine above it still need the
    // empty space for their digits to line up.
    const bool anyVerified =
        std::any_of(ranking.top.begin(), ranking.top.end(),
                    [](const RankedPlayer& p) { return p.mark == ReplayMark::Verified; });
    for (const RankedPlayer& p : ranking.top) html += row(p, anyVerified);
    html += "</tbody>\n</table>\n";
    // Explained only when a tick is on the board, so nobody reads about a mark they cannot find.
    if (anyVerified) html += kVerifiedLegend;
    return html + "</section>\n";
}

}  // namespace

// Works through the input once and writes to a new string, so the ampersands it adds are not
// escaped again: R&D becomes R&amp;D. Both kinds of quote are covered, which makes the result fit
// inside a quoted attribute as well as between tags.
std::string htmlEscape(std::string_view text) {
    std::string out;
    // Enough for text with nothing to escape; each escaped character makes the result longer, and
    // the string then grows by itself.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            // Bytes of a multi-byte UTF-8 character all lie above the ASCII range and so match
            // none of the cases; Japanese text passes through byte for byte.
            default:
                out += c;
        }
    }
    return out;
}

// Fills the two fixed texts with this server's particulars and puts them on one page, Japanese
// first. addressForgottenWithin is in seconds, with zero or less for no limit; an empty contact
// falls back to the default in each language.
std::string policyPage(std::string_view contact, double addressForgottenWithin, bool sharedLimit,
                       bool logo) {
    // The way up is fixed because the page has one place, portal/policy/index.html, two folders
    // below the root. Moving it means changing this, the link back in its footer and policyLink
    // together.
    const Look look{"../../", logo};
    // Copies, since the markers are replaced in place and the constants have to serve the next
    // call too.
    std::string ja = kPolicyJa, en = kPolicyEn;
    // The address paragraph goes in before the contact. In this order a contact that happens to
    // contain the address marker stays as typed, because no search for that marker follows.
    replaceAll(ja, kAddressesMarker, addresses(kAddressesJa, addressForgottenWithin, sharedLimit));
    replaceAll(en, kAddressesMarker, addresses(kAddressesEn, addressForgottenWithin, sharedLimit));
    // The contact is escaped before it goes in. An address such as "A & B" would otherwise put a
    // bare ampersand into the page, and a tag in it would become part of the markup.
    replaceAll(ja, kContactMarker, contact.empty() ? kDefaultContactJa : htmlEscape(contact));
    replaceAll(en, kContactMarker, contact.empty() ? kDefaultContactEn : htmlEscape(contact));
    // The two links lead to the ids inside the policy texts, so they jump within this page and
    // need no request.
    const std::string body =
        band(look) + "<main>\n" +
        "<p class=\"lead\">スコアサーバーのプライバシーポリシー<span lang=\"en\">Privacy policy "
        "of the game's score server</span></p>\n"
        "<nav class=\"langs\"><a href=\"#ja\">日本語</a><a href=\"#en\" "
        "lang=\"en\">English</a></nav>\n" +
        ja + en + "</main>\n" +
        "<footer><a href=\"../../\">ランキングへ · <span lang=\"en\">To the ranking</span></a>"
        "</footer>\n";
    return document("プライバシーポリシー · Privacy policy — Zabolin", body, look);
}

// The caller gives the way to the root because it knows where the page is being served; that one
// value leads both to the logo and to the policy. The ranking is only read, and an empty list is
// fine: board() then shows its invitation.
std::string rankingPage(const RankingPage& ranking, std::string_view toRoot, bool logo) {
    const Look look{toRoot, logo};
    return document(
        "Zabolin! ランキング · Ranking",
        band(look) + "<main>\n" + kLead + board(ranking) + "</main>\n" + policyLink(toRoot), look);
}

// Takes no ranking, since there is none to show. It has a text of its own because an empty board
// would tell players that nobody has a score yet. Title, band and policy link match the ranking
// page, so the policy can still be reached while the ranking cannot be read.
std::string rankingUnavailablePage(std::string_view toRoot, bool logo) {
    const Look look{toRoot, logo};
    return document(
        "Zabolin! ランキング · Ranking",
        band(look) +
            "<main>\n<section class=\"card\">\n<p class=\"empty\">"
            "ランキングを読み込めませんでした。しばらくしてからもう一度開いてください。"
            "<span lang=\"en\">The ranking cannot be read just now. Please try again in a "
            "little while.</span></p>\n</section>\n</main>\n" +
            policyLink(toRoot),
        look);
}

}  // namespace zabolin::server
