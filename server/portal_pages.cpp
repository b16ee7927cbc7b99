#include "server/portal_pages.h"

namespace zabolin::server {
namespace {

constexpr char kStyle[] = R"css(
body { font-family: system-ui, sans-serif; line-height: 1.55; color: #2b2b2b; background: #fff8f0;
       max-width: 40em; margin: 0 auto; padding: 1.5em 1.2em 3em; }
h1 { color: #c2562b; font-size: 1.6em; margin-bottom: 0.2em; }
h2 { color: #8a3d1e; font-size: 1.15em; margin-top: 1.8em; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 0.4em 0.6em; border-bottom: 1px solid #ecd9c6; }
th { white-space: nowrap; }
.lead { color: #6b5a4c; }
.summary { background: #fff; border: 1px solid #ecd9c6; border-radius: 8px; padding: 0.8em 1em; }
a { color: #b1451d; }
)css";

std::string document(const char* lang, const char* title, const std::string& body) {
    return std::string("<!DOCTYPE html>\n<html lang=\"") + lang +
           "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body +
           "</body>\n</html>\n";
}

constexpr char kPolicyBody[] = R"html(<h1>Privacy policy</h1>
<p class="lead">Zabolin's online ranking</p>

<div class="summary" lang="ja">
<p>このサーバーが保存するのは、ランダムに割り当てられたプレイヤーID、あなたが入力した名前、ベストスコアの三つだけです。
IPアドレスは保存せず、Cookie・広告ID・アクセス解析などのトラッキングは一切使いません。</p>
</div>

<h2>In short</h2>
<p>This server keeps three things about a player: a random id, the name the player typed, and
the player's best score. Nothing else is stored, nothing is tracked, and nothing is shared with
anyone.</p>

<h2>What the game sends</h2>
<ul>
<li>When you beat your best score: your player id and the new score.</li>
<li>When you enter a name in the ranking screen: your player id and that name.</li>
<li>When you open the ranking: your player id, so the server can show your own place.</li>
<li>Fixed values that say which game and which kind of device is asking, the same for every
player.</li>
</ul>

<h2>What is stored</h2>
<table>
<tr><th>Player id</th><td>A random number that this server picks the first time the game sends a
score or a name. The game keeps it on your device to find your entry again. It is not derived from
your device, your account or anything else about you, and it is never shown to other
players.</td></tr>
<tr><th>Name</th><td>The name you typed, up to eight characters. You choose it and can change it at
any time from the ranking screen. Please use a nickname, not your real name.</td></tr>
<tr><th>Best score</th><td>Your highest score, and a counter saying in which order best scores
arrived, used only to rank equal scores (whoever reached a score first stays ahead). No date or time
is kept.</td></tr>
</table>
<p>That is all: no e-mail address, no device or advertising identifier, no location, no contacts,
no account.</p>

<h2>What other players see</h2>
<p>The top 100 names with their scores and places are shown to everyone who opens the ranking.
Your own place is shown to you. Player ids are never shown.</p>

<h2>Network addresses</h2>
<p>Like any server, this one sees the network address each request comes from. It uses it only in
memory, to limit how many requests one address can make in a short time, and forgets it within a
few minutes of the last request. Addresses are never written to the database, to a file or to the
server's log.</p>

<h2>The server's log</h2>
<p>For each request the log holds the kind of request, the page asked for, the result code and how
long the answer took. It holds no address, no id, no name and no score.</p>

<h2>No tracking</h2>
<p>These pages and the ranking use no cookies, no analytics, no advertising and no third-party
services. Nothing is sold or passed on.</p>

<h2>How long, and how to remove it</h2>
<p>Entries are kept for as long as the ranking runs. If you delete the game's data, the game forgets
its id and starts a new entry next time; the old entry stays in the ranking under its name and
score. To have an entry removed, ask whoever runs this server, giving the name and score it
shows.</p>

<h2>Changes</h2>
<p>If the server ever stores more than this page describes, this page will say so first.</p>
<p><a href="../index.html">Back to Zabolin</a></p>
)html";

constexpr char kHomeBody[] = R"html(<h1>Zabolin!</h1>
<p class="lead">A refreshing puzzle game of cats: trace a chain of matching cats to clear them,
before the time runs out.</p>
<p>This server keeps the game's online ranking: each player's best score and the name they chose.</p>
<p><a href="policy/index.html">Privacy policy</a></p>
)html";

}  // namespace

const std::string& policyPage() {
    static const std::string page = document("en", "Zabolin — privacy policy", kPolicyBody);
    return page;
}

const std::string& homePage() {
    static const std::string page = document("en", "Zabolin!", kHomeBody);
    return page;
}

}  // namespace zabolin::server
