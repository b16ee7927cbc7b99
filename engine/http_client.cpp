/*
 * Sends HTTP requests from the frame thread through curl on a worker thread and brings the replies
 * back for their callbacks. CurlHttp::send files the callback at the desk under an id, then queues
 * id and request for the worker. The worker's loop starts and drives the transfers and puts ended
 * ones as replies in a second queue; one mutex guards both. pump() moves those replies to the
 * desk, which runs the callbacks on the calling thread. RecordingHttp shares the desk but gets its
 * replies from direct calls.
 */
#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>

#include "engine/director.h"
#include "engine/log.h"

namespace zb {
namespace {

constexpr int kIdlePollMs = 1000;  // milliseconds; curl_multi_wakeup cuts the wait short
constexpr const char* kWebProtocols = "http,https";

bool startsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

bool isWebAddress(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

std::string statusError(int status) {
    return "HTTP status " + std::to_string(status);
}

bool curlReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!ready) ZB_LOGE("curl did not initialise; no request will be sent");
    });
    return ready;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view withoutBlanks(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    // A text of blanks only must leave here, since substr throws when its start is past the end.
    // Otherwise " text/html\r\n" gives first 1 and last 9, so 9 characters are kept.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

HttpReply failure(std::string error) {
    HttpReply r;
    r.error = std::move(error);
    return r;
}

}  // namespace

// With a repeated name the first one wins. The pointer leads into this reply, so a callback that
// wants the value later must copy it.
const std::string* HttpReply::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (equalNoCase(n, name)) return &v;
    return nullptr;
}

// --- the reply desk --------------------------------------------------------------------------

uint64_t HttpReplyDesk::add(Scene* owner, bool owned, HttpCallback callback, HttpDropped dropped) {
    Waiting w{nextId_++, owned, {}, 0, std::move(callback), std::move(dropped)};
    if (owned && !owner) ZB_LOGW("a request with no owner scene: its reply will be dropped");
    if (owner) {
        w.owner = owner->weak_from_this();
        w.token = owner->token();
    }
    waiting_.push_back(std::move(w));
    return waiting_.back().id;
}

void HttpReplyDesk::finish(uint64_t id, HttpReply reply) {
    finished_.emplace_back(id, std::move(reply));
}

// Asked at delivery, not at sending: a live scene that is no longer current fails too, and without
// a director no owned request passes.
bool HttpReplyDesk::ownerCounts(const Waiting& w) const {
    if (!w.owned) return true;
    if (w.owner.expired()) return false;  // also a request sent with no owner at all
    Director* d = Director::get();
    const Scene* current = d ? d->currentScene() : nullptr;
    return current && current->token() == w.token;
}

void HttpReplyDesk::deliver() {
    std::vector<std::pair<uint64_t, HttpReply>> ready;
    // Callbacks may send, and a send that fails at once appends to finished_. Swapping first keeps
    // that from disturbing this loop; such replies wait for the next deliver().
    ready.swap(finished_);
    for (auto& [id, reply] : ready) {
        auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [id = id](const Waiting& w) { return w.id == id; });
        if (it == waiting_.end()) continue;
        // Taken off the desk first: the callback may send requests of its own.
        Waiting w = std::move(*it);
        waiting_.erase(it);
        if (!ownerCounts(w)) {
            if (w.dropped) w.dropped();
        } else if (w.callback) {
            w.callback(reply);
        }
    }
}

// --- the curl worker -------------------------------------------------------------------------

namespace {

// Holds what curl points into during one transfer: POST body, header list, error buffer and the
// callbacks' user data. It must stay at one place in memory and outlive the easy handle, so the
// handle is cleaned up before this is destroyed.
struct Transfer {
    uint64_t id = 0;
    std::string url;
    std::optional<std::string> postBody;  // kept here for as long as curl reads it
    curl_slist* headers = nullptr;        // of the request
    ~Transfer() { curl_slist_free_all(headers); }
    size_t cap = 0;
    std::string body;
    HttpHeaders replyHeaders;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
};

// Returning less than was offered makes curl fail with a write error; `tooLarge` lets replyOf
// report the real reason. With a cap of 1000 bytes and 900 held, a chunk of 100 still fits and one
// of 101 ends the transfer.
size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->body.size() + bytes > t->cap) {
        t->tooLarge = true;
        return 0;  // aborts the transfer at once
    }
    t->body.append(data, bytes);
    return bytes;
}

constexpr size_t kMaxReplyHeaders = 100;  // more than any server of ours sends; the rest dropped

// One header line at a time; a status line starts a new answer (a redirect's next hop, or the
// real answer after "100 Continue"), whose headers replace those before it.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        t->replyHeaders.clear();
        return bytes;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || t->replyHeaders.size() >= kMaxReplyHeaders)
        return bytes;
    // Copies, because curl's buffer is valid only during this call. Only the first colon splits
    // the line: "X: a:b" gives the value "a:b".
    t->replyHeaders.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(withoutBlanks(line.substr(colon + 1))));
    return bytes;
}

}  // namespace

// The client's thread calls submit and takeDone; the worker thread runs run() and what it calls.
// Apart from the wakeup, which curl allows from any thread, `multi` is left to the worker until
// the join. A null `multi` means no thread was started.
struct CurlHttp::Worker {
    explicit Worker(HttpLimits l) : limits(l), multi(curlReady() ? curl_multi_init() : nullptr) {
        // Started in the body, once all members exist, since run() uses the mutex and queues at
        // once and they are declared after `thread`.
        if (multi) thread = std::thread([this] { run(); });
    }
    ~Worker() {
        if (!multi) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        // A wakeup sent between two polls makes the next poll return at once, so the stop is not
        // missed. The join must come before the cleanup because the worker still uses `multi` in
        // abortAll().
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
    }

    void submit(uint64_t id, HttpOutgoing out) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            incoming.emplace_back(id, std::move(out));
        }
        curl_multi_wakeup(multi);
    }
    std::vector<std::pair<uint64_t, HttpReply>> takeDone() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<uint64_t, HttpReply>> out;
        out.swap(done);
        return out;
    }

    void run();
    void start(uint64_t id, HttpOutgoing out);
    void collectFinished();
    HttpReply replyOf(CURL* easy, CURLcode code, Transfer& t) const;
    void abortAll();

    const HttpLimits limits;
    CURLM* const multi;
    std::thread thread;
    std::mutex mutex;  // guards the three below
    std::vector<std::pair<uint64_t, HttpOutgoing>> incoming;
    std::vector<std::pair<uint64_t, HttpReply>> done;
    bool stopping = false;
    // Worker thread only.
    std::map<CURL*, std::unique_ptr<Transfer>> active;
};

void CurlHttp::Worker::run() {
    for (;;) {
        std::vector<std::pair<uint64_t, HttpOutgoing>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Requests still in `incoming` at this point are never started.
            if (stopping) break;
            fresh.swap(incoming);
        }
        // Runs with the mutex released: start() locks it to report a failure, and one thread
        // cannot lock a std::mutex twice.
        for (auto& [id, out] : fresh) start(id, std::move(out));
        int running = 0;
        curl_multi_perform(multi, &running);
        collectFinished();
        // Sleeps until a socket is ready, a curl timer is due, a wakeup comes or the time is up.
        // Ended transfers are collected before it so that their replies need not wait.
        curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
    }
    abortAll();
}

void CurlHttp::Worker::start(uint64_t id, HttpOutgoing out) {
    const std::string& url = out.url;
    CURL* easy = curl_easy_init();
    if (!easy) {
        std::lock_guard<std::mutex> lock(mutex);
        done.emplace_back(id, failure("cannot make a transfer"));
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->url = url;
    t->cap = limits.maxReplyBytes;
    t->postBody = std::move(out.postBody);
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    // Presence decides, not length: an empty body is still a POST, of 0 bytes.
    if (t->postBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->postBody->data());
        // With the size given, curl does not measure the body by its first zero byte, so binary
        // data goes out whole.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(t->postBody->size()));
        // No "Expect: 100-continue": the body is small, and a server that never answers it would
        // hold the request up for a second.
        t->headers = curl_slist_append(t->headers, "Content-Type: application/octet-stream");
        t->headers = curl_slist_append(t->headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
        // A redirect must not turn the upload into a GET elsewhere: none is followed.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    }
    // Keeps curl from using signals for its timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kWebProtocols);
    // send() checks only the first address; this holds redirects to the same two schemes.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    // A declared length over the cap stops the transfer before any of the body is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        std::lock_guard<std::mutex> lock(mutex);
        done.emplace_back(id, failure("cannot start the transfer"));
        return;
    }
    // Moving the unique_ptr leaves the Transfer where it is, so the pointers given to curl stay
    // valid. curl reports by handle, hence the key.
    active.emplace(easy, std::move(t));
}

HttpReply CurlHttp::Worker::replyOf(CURL* easy, CURLcode code, Transfer& t) const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    HttpReply r;
    r.status = static_cast<int>(status);
    // Tested before the general case because onData's abort arrives as a plain write error. The
    // status is kept, but the partial body and headers are not passed on.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.error = "reply larger than " + std::to_string(limits.maxReplyBytes) + " bytes";
    } else if (code != CURLE_OK) {
        r.error = t.error[0] ? t.error : curl_easy_strerror(code);
    } else {
        r.ok = isSuccess(r.status);
        // A redirected POST ends here, as it is not followed: 302 gives ok false and "HTTP status
        // 302", with body and headers still filled in.
        if (!r.ok) r.error = statusError(r.status);
        r.body = std::move(t.body);
        r.headers = std::move(t.replyHeaders);
    }
    return r;
}

void CurlHttp::Worker::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        const CURLcode code = msg->data.result;  // read before the handle goes
        auto it = active.find(easy);
        if (it == active.end()) continue;
        HttpReply reply = replyOf(easy, code, *it->second);
        // The query carries the player's ranking id and name, and a server chooses the
        // banner's address: the log gets its scheme and host only.
        if (!reply.ok)
            ZB_LOGW("%s %s failed: %s", it->second->postBody ? "POST" : "GET",
                    log::address(it->second->url).c_str(), log::escaped(reply.error).c_str());
        // Taken out before the erase below. The handle goes first, as it points into the Transfer
        // that the erase destroys.
        const uint64_t id = it->second->id;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        active.erase(it);
        std::lock_guard<std::mutex> lock(mutex);
        done.emplace_back(id, std::move(reply));
    }
}

void CurlHttp::Worker::abortAll() {
    for (auto& [easy, t] : active) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    active.clear();
}

// --- the curl client ---------------------------------------------------------------------------

CurlHttp::CurlHttp(HttpLimits limits) : worker_(std::make_unique<Worker>(limits)) {}

// Defined here, where Worker is complete. worker_ is declared after desk_ and so destroyed first:
// the thread has ended before the desk goes, and waiting callbacks are destroyed without running.
CurlHttp::~CurlHttp() = default;

void CurlHttp::send(HttpOutgoing out, Scene* owner, bool owned, HttpCallback cb,
                    HttpDropped dropped) {
    // The desk gives the id, so the request is filed there first. The failures found below go to
    // the desk too, so no callback runs inside send().
    const uint64_t id = desk_.add(owner, owned, std::move(cb), std::move(dropped));
    if (!isWebAddress(out.url)) {
        desk_.finish(id, failure("not an http or https address: " + log::address(out.url)));
    } else if (!worker_->multi) {
        desk_.finish(id, failure("the HTTP client did not start"));
    } else {
        worker_->submit(id, std::move(out));
    }
}

void CurlHttp::pump() {
    for (auto& [id, reply] : worker_->takeDone()) desk_.finish(id, std::move(reply));
    desk_.deliver();
}

// --- the recording client ----------------------------------------------------------------------

void RecordingHttp::send(HttpOutgoing out, Scene* owner, bool owned, HttpCallback cb,
                         HttpDropped dropped) {
    requests_.push_back({std::move(out.url),
                         desk_.add(owner, owned, std::move(cb), std::move(dropped)), owned, false,
                         std::move(out.postBody)});
}

void RecordingHttp::reply(size_t index, int status, std::string body, HttpHeaders headers) {
    HttpReply r;
    r.status = status;
    r.ok = isSuccess(status);
    r.body = std::move(body);
    r.headers = std::move(headers);
    if (!r.ok) r.error = statusError(status);
    answer(index, std::move(r));
}

void RecordingHttp::fail(size_t index, std::string error) {
    answer(index, failure(std::move(error)));
}

void RecordingHttp::answer(size_t index, HttpReply reply) {
    // Records are never removed, so an index stays good. Each request takes one answer; a second
    // is logged and ignored.
    if (index >= requests_.size() || requests_[index].answered) {
        ZB_LOGE("no unanswered request %zu to answer", index);
        return;
    }
    requests_[index].answered = true;
    desk_.finish(requests_[index].id, std::move(reply));
}

std::vector<std::string> RecordingHttp::urls() const {
    std::vector<std::string> out;
    for (const Request& r : requests_) out.push_back(r.url);
    return out;
}

}  // namespace zb
