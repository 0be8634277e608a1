#include "net/board_client.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

namespace virus {

namespace {

// A JSON key of the protocol.
std::string key(std::string_view field) {
  return std::string(field);
}

using nlohmann::json;

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Written whole or not at all, readable by the owner only: the token is a secret.
bool write_private(const std::filesystem::path& file, const std::string& text) {
  auto tmp = file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  fchmod(fd, 0600);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, file, ec);
  return ok && !ec;
}

std::vector<SharedRow> rows_of(const json& doc) {
  std::vector<SharedRow> rows;
  using namespace protocol;
  for (const auto& r : doc.at(key(field_rows)))
    rows.push_back({r.at(key(field_rank)).get<std::int64_t>(), r.at(key(field_name_id)).get<int>(),
                    r.at(key(field_tag)).get<std::string>(),
                    r.at(key(field_score)).get<std::int64_t>(), r.at(key(field_me)).get<bool>()});
  return rows;
}

// libcurl and the TLS libraries it brings are loaded only once a score server is talked to:
// a game that never shares its boards neither starts up with them nor keeps them mapped.
struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  bool ok = false;

  Curl() {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto find = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    ok = find(global_init, "curl_global_init") && find(easy_init, "curl_easy_init") &&
         find(easy_setopt, "curl_easy_setopt") && find(easy_perform, "curl_easy_perform") &&
         find(easy_getinfo, "curl_easy_getinfo") && find(easy_cleanup, "curl_easy_cleanup") &&
         find(slist_append, "curl_slist_append") && find(slist_free_all, "curl_slist_free_all") &&
         global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }
};

// Loaded on the first request, from the client's own thread; nullptr when there is no libcurl.
const Curl* curl_library() {
  static const Curl curl;
  return curl.ok ? &curl : nullptr;
}

}  // namespace

BoardClient::BoardClient(Settings settings)
    : settings_(std::move(settings)),
      player_file_(settings_.data_dir / "board_player.json"),
      queue_file_(settings_.data_dir / "board_queue.json") {
  while (!settings_.url.empty() && settings_.url.back() == '/') settings_.url.pop_back();
  load_files();
  want_refresh_ = asked_ = true;  // the first contact also tells whether the server is there
  worker_ = std::thread([this] { run(); });
}

BoardClient::~BoardClient() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool BoardClient::online() const {
  std::lock_guard lock(mutex_);
  return online_;
}

void BoardClient::post(const std::string& board_id, double value, int name_id) {
  auto name = settings_.boards.find(board_id);
  if (name == settings_.boards.end() || !(value >= 0)) return;
  {
    std::lock_guard lock(mutex_);
    Pending& p = queue_[name->second];
    p.value = std::max(p.value, static_cast<std::int64_t>(value));
    p.name_id = name_id;
    want_refresh_ = true;  // the board changed: read it again after the post
    asked_ = true;
    save_queue();
  }
  wake_.notify_all();
}

void BoardClient::refresh() {
  {
    std::lock_guard lock(mutex_);
    want_refresh_ = true;
    asked_ = true;
  }
  wake_.notify_all();
}

std::optional<SharedBoard> BoardClient::board(const std::string& board_id) const {
  auto name = settings_.boards.find(board_id);
  std::lock_guard lock(mutex_);
  if (name == settings_.boards.end()) return std::nullopt;
  auto it = boards_.find(name->second);
  if (it == boards_.end()) return std::nullopt;
  return it->second;
}

std::size_t BoardClient::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::string BoardClient::tag() const {
  std::lock_guard lock(mutex_);
  return tag_;
}

bool BoardClient::forgotten() const {
  std::lock_guard lock(mutex_);
  return forgotten_;
}

void BoardClient::register_again() {
  {
    std::lock_guard lock(mutex_);
    if (!forgotten_) return;
    forgotten_ = false;
    player_id_.clear(), token_.clear(), tag_.clear();
    // The old identity is kept aside, not destroyed: the server may come to know it again.
    std::error_code ec;
    std::filesystem::rename(player_file_, player_file_.string() + ".forgotten", ec);
    want_refresh_ = asked_ = true;
  }
  wake_.notify_all();
}

bool BoardClient::wait_idle(int ms) const {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !busy_ && !asked_; });
}

void BoardClient::run() {
  int retry = settings_.retry_ms;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!forgotten_ && (want_refresh_ || !queue_.empty())) {
      busy_ = true;
      asked_ = false;
      lock.unlock();
      bool ok = contact();
      lock.lock();
      busy_ = false;
      online_ = ok;
      idle_.notify_all();
      if (!ok) {
        // Wait, then try again: a queued post goes out once the server is back.
        if (forgotten_) continue;  // nothing to retry until the player chooses
        wake_.wait_for(lock, std::chrono::milliseconds(retry), [&] { return stop_; });
        retry = std::min<int>(retry * 2, protocol::last_retry_ms);
        if (!queue_.empty()) continue;
        want_refresh_ = false;  // nothing to send: wait for the next post or view
        continue;
      }
      retry = settings_.retry_ms;
      continue;
    }
    // Nothing left to do, so whatever was asked has been served, also a refresh asked for
    // while a round was under way and read by that round: without this the sender sleeps
    // with the ask still standing, and a waiting view never hears that it is up to date.
    asked_ = false;
    idle_.notify_all();
    wake_.wait(lock, [&] { return stop_ || (!forgotten_ && (want_refresh_ || !queue_.empty())); });
  }
}

bool BoardClient::contact() {
  std::map<std::string, Pending> queue;
  bool registered;
  // The boards are read after this round's posts, so a refresh asked for later than the queue
  // was taken (a post that lands after this round's) is left for the next round: it must not be
  // taken here and spent on rows read before that post was sent.
  bool refresh;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
    registered = !token_.empty();
    refresh = want_refresh_;
    want_refresh_ = false;
  }
  // A round that fails still owes the refresh it took.
  struct Owed {
    BoardClient& c;
    bool& refresh;
    bool paid = false;
    ~Owed() {
      if (refresh && !paid) {
        std::lock_guard lock(c.mutex_);
        c.want_refresh_ = true;
      }
    }
  } owed{*this, refresh};
  int name_id = queue.empty() ? 1 : queue.begin()->second.name_id;
  if (!registered && !register_player(name_id)) return false;

  for (const auto& [board, p] : queue) {
    std::string id;
    {
      std::lock_guard lock(mutex_);
      id = player_id_;
    }
    json body = {{protocol::field_player_id, id},
                 {protocol::field_score, p.value},
                 {protocol::field_name_id, p.name_id}};
    Http res = request("POST", protocol::scores_path(board), body.dump(), true);
    if (res.status == 0 || res.status >= 500 || res.status == 429) return false;
    if (res.status == 401 || res.status == 403) {
      // The server no longer knows this player (its store was reset): never a new identity
      // behind the player's back; they are told and choose.
      std::lock_guard lock(mutex_);
      forgotten_ = true;
      return false;
    }
    // Answered (a refusal such as a score over the board's limit can never succeed either).
    std::lock_guard lock(mutex_);
    auto it = queue_.find(board);
    if (it != queue_.end() && it->second.value <= p.value) queue_.erase(it);
    save_queue();
  }

  if (!refresh) return true;
  std::map<std::string, SharedBoard> fresh;
  for (const auto& [game_id, board] : settings_.boards) {
    Http top = request("GET", protocol::top_path(board), "", true);
    Http around = request("GET", protocol::around_path(board), "", true);
    if (around.status == 401) {
      std::lock_guard lock(mutex_);
      forgotten_ = true;  // as for a post: the player is told and chooses
    }
    if (top.status != 200 || around.status != 200) return false;
    try {
      fresh[board] = {rows_of(json::parse(top.body)), rows_of(json::parse(around.body))};
    } catch (const json::exception&) {
      return false;
    }
  }
  owed.paid = true;
  std::lock_guard lock(mutex_);
  boards_ = std::move(fresh);
  return true;
}

bool BoardClient::register_player(int name_id) {
  Http res = request("POST", std::string(protocol::players_path),
                     json{{protocol::field_name_id, name_id}}.dump(), false);
  if (res.status != 201) return false;
  try {
    json doc = json::parse(res.body);
    std::lock_guard lock(mutex_);
    player_id_ = doc.at(key(protocol::field_player_id)).get<std::string>();
    token_ = doc.at(key(protocol::field_token)).get<std::string>();
    tag_ = doc.at(key(protocol::field_tag)).get<std::string>();
    save_player();
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

BoardClient::Http BoardClient::request(const std::string& method, const std::string& path,
                                       const std::string& body, bool with_token) const {
  Http out;
  const Curl* lib = curl_library();
  CURL* curl = lib ? lib->easy_init() : nullptr;
  if (!curl) return out;
  std::string url = settings_.url + path;
  curl_slist* headers = lib->slist_append(nullptr, "Content-Type: application/json");
  std::string auth;
  if (with_token) {
    std::lock_guard lock(mutex_);
    auth = "Authorization: Bearer " + token_;
  }
  if (!auth.empty()) headers = lib->slist_append(headers, auth.c_str());
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(protocol::request_timeout_ms));
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  if (method == "POST") {
    lib->easy_setopt(curl, CURLOPT_POST, 1L);
    lib->easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  if (lib->easy_perform(curl) == CURLE_OK)
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  lib->slist_free_all(headers);
  lib->easy_cleanup(curl);
  return out;
}

void BoardClient::load_files() {
  try {
    std::ifstream in(player_file_);
    if (in) {
      json doc = json::parse(in);
      // A player belongs to one server; another address starts a new one.
      if (doc.value("url", "") == settings_.url) {
        player_id_ = doc.at("player_id").get<std::string>();
        token_ = doc.at("token").get<std::string>();
        tag_ = doc.value("tag", "");
      }
    }
  } catch (const json::exception&) {
    player_id_.clear(), token_.clear(), tag_.clear();
  }
  try {
    std::ifstream in(queue_file_);
    if (in) {
      const json doc = json::parse(in);
      for (const auto& [board, p] : doc.items())
        queue_[board] = {p.at("value").get<std::int64_t>(), p.at("name_id").get<int>()};
    }
  } catch (const json::exception&) {
    queue_.clear();
  }
}

void BoardClient::save_queue() const {
  json doc = json::object();
  for (const auto& [board, p] : queue_) doc[board] = {{"value", p.value}, {"name_id", p.name_id}};
  write_private(queue_file_, doc.dump());
}

void BoardClient::save_player() const {
  write_private(
      player_file_,
      json{{"url", settings_.url}, {"player_id", player_id_}, {"token", token_}, {"tag", tag_}}
          .dump());
}

}  // namespace virus
