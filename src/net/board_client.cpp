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
      queue_file_(settings_.data_dir / "board_queue.json"),
      play_file_(settings_.data_dir / "board_play.json") {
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
    if (!forgotten_ && (want_refresh_ || !queue_.empty() || play_work())) {
      busy_ = true;
      asked_ = false;
      lock.unlock();
      bool ok = contact() && play_round();
      lock.lock();
      busy_ = false;
      online_ = ok;
      idle_.notify_all();
      if (!ok) {
        // Wait, then try again: a queued post goes out once the server is back.
        if (forgotten_) continue;  // nothing to retry until the player chooses
        wake_.wait_for(lock, std::chrono::milliseconds(retry), [&] { return stop_; });
        retry = std::min<int>(retry * 2, protocol::last_retry_ms);
        if (!queue_.empty() || play_work()) continue;
        want_refresh_ = false;  // nothing to send: wait for the next post or view
        continue;
      }
      retry = settings_.retry_ms;
      // Segments waiting for their replay: ask again in a while, not at once.
      auto fresh_work = [&] {
        if (stop_ || want_refresh_ || !queue_.empty() || want_session_) return true;
        for (const auto& s : segments_)
          if (s.state.status == "queued") return true;
        return false;
      };
      if (!fresh_work())
        wake_.wait_for(lock, std::chrono::milliseconds(settings_.retry_ms), fresh_work);
      continue;
    }
    // Nothing left to do, so whatever was asked has been served, also a refresh asked for
    // while a round was under way and read by that round: without this the sender sleeps
    // with the ask still standing, and a waiting view never hears that it is up to date.
    asked_ = false;
    idle_.notify_all();
    wake_.wait(lock, [&] {
      return stop_ || (!forgotten_ && (want_refresh_ || !queue_.empty() || play_work()));
    });
  }
}

bool BoardClient::play_work() const {
  if (want_session_) return true;
  for (const auto& s : segments_)
    if (s.state.status == "queued" || s.state.status == "received") return true;
  return false;
}

void BoardClient::ask_session() {
  {
    std::lock_guard lock(mutex_);
    want_session_ = true;
    asked_ = true;
  }
  wake_.notify_all();
}

std::optional<PlaySessionInfo> BoardClient::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

bool BoardClient::send_segment(const PlayedSegment& s) {
  {
    std::lock_guard lock(mutex_);
    if (!session_) return false;
    using namespace protocol;
    Outgoing o;
    o.state.session_id = session_->id;
    o.state.index = next_index_++;
    o.body = json{{key(field_index), o.state.index},
                  {key(field_recording), s.recording},
                  {key(field_frames), s.frames},
                  {key(field_wall_ms), s.wall_ms},
                  {key(field_paused_ms), s.paused_ms},
                  {key(field_claimed),
                   {{"kills", s.kills}, {"honor", s.honor}, {"achievements", s.achievements}}}}
                 .dump();
    segments_.push_back(std::move(o));
    asked_ = true;
    save_play();
  }
  wake_.notify_all();
  return true;
}

std::vector<SegmentState> BoardClient::segments() const {
  std::lock_guard lock(mutex_);
  std::vector<SegmentState> out;
  for (const auto& s : segments_) out.push_back(s.state);
  return out;
}

bool BoardClient::play_round() {
  using namespace protocol;
  // Not answered, or answered that the player is unknown (told to the player, as for posts).
  auto unreachable = [this](const Http& res) {
    if (res.status == 401) {
      std::lock_guard lock(mutex_);
      forgotten_ = true;
    }
    return res.status == 0 || res.status >= 500 || res.status == 429 || res.status == 401;
  };
  bool want_session;
  std::vector<Outgoing> work;
  {
    std::lock_guard lock(mutex_);
    want_session = want_session_;
    work = segments_;
  }
  if (!want_session && !play_work()) return true;
  bool registered;
  {
    std::lock_guard lock(mutex_);
    registered = !token_.empty();
  }
  if (!registered && !register_player(1)) return false;
  // In order: a segment is sent only after the ones before it were taken.
  for (const Outgoing& o : work) {
    const std::string base =
        std::string(sessions_path) + "/" + o.state.session_id + std::string(segments_suffix);
    SegmentState now = o.state;
    if (now.status == "queued") {
      Http res = request("POST", base, o.body, true);
      if (unreachable(res)) return false;
      json doc = json::parse(res.body, nullptr, false);
      if (res.status == 200 || res.status == 202) {
        now.status = doc.is_object() ? doc.value(key(field_status), "received") : "received";
      } else {
        // Refused at once (another rules version, a session the server lost): for good.
        now.status = key(status_refused);
        now.reason = doc.is_object() ? doc.value("message", "refused") : "refused";
      }
    }
    if (now.status == "received") {
      Http res = request("GET", base + "/" + std::to_string(now.index), "", true);
      if (unreachable(res)) return false;
      json doc = json::parse(res.body, nullptr, false);
      if (res.status == 200 && doc.is_object()) {
        now.status = doc.value(key(field_status), "received");
        now.reason = doc.value(key(field_reason), "");
        if (doc.contains("unranked") && !doc["unranked"].empty())
          now.unranked = doc["unranked"].dump() + ": " + doc.value("how_to_rank", "");
      }
    }
    std::lock_guard lock(mutex_);
    for (auto& s : segments_)
      if (s.state.session_id == now.session_id && s.state.index == now.index) {
        s.state = now;
        if (now.status != "queued") s.body.clear();
      }
    // A refused segment breaks its session's chain: the next session starts from the
    // verified state.
    if (now.status == key(status_refused) && session_ && session_->id == now.session_id)
      session_.reset();
    save_play();
  }
  if (want_session) {
    Http res = request("POST", std::string(sessions_path), "{}", true);
    if (unreachable(res)) return false;
    json doc = json::parse(res.body, nullptr, false);
    std::lock_guard lock(mutex_);
    want_session_ = false;
    if (res.status == 201 && doc.is_object()) {
      PlaySessionInfo info;
      info.id = doc.value(key(field_session_id), "");
      info.seed = doc.value(key(field_seed), std::uint64_t{0});
      info.start_digest = doc.value(key(field_start_digest), "");
      info.rules = doc.value(key(field_rules), "");
      if (doc.contains(key(field_record)) && doc[key(field_record)].is_string())
        info.record = doc[key(field_record)].get<std::string>();
      info.snapshot = doc.value(key(field_snapshot), "");
      session_ = info;
      next_index_ = 0;
      save_play();
    }
  }
  return true;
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
    if (res.status == 401) {
      // The server no longer knows this player (its store was reset): never a new identity
      // behind the player's back; they are told and choose. A 403 refuses the post (a server
      // that ranks verified play only), never the player.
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

void BoardClient::save_play() const {
  json list = json::array();
  for (const auto& s : segments_)
    list.push_back({{"session_id", s.state.session_id},
                    {"index", s.state.index},
                    {"status", s.state.status},
                    {"reason", s.state.reason},
                    {"unranked", s.state.unranked},
                    {"body", s.body}});
  json doc = {{"url", settings_.url}, {"segments", list}, {"next_index", next_index_}};
  if (session_)
    doc["session"] = {{"id", session_->id},
                      {"seed", session_->seed},
                      {"start_digest", session_->start_digest},
                      {"rules", session_->rules},
                      {"record", session_->record ? json(*session_->record) : json(nullptr)},
                      {"snapshot", session_->snapshot}};
  write_private(play_file_, doc.dump());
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
  // Segments not yet taken, and the session they belong to, outlive the game.
  try {
    std::ifstream in(play_file_);
    if (in) {
      const json doc = json::parse(in);
      if (doc.value("url", "") == settings_.url) {
        for (const auto& s : doc.at("segments"))
          segments_.push_back(
              {{s.at("session_id").get<std::string>(), s.at("index").get<std::int64_t>(),
                s.at("status").get<std::string>(), s.value("reason", ""), s.value("unranked", "")},
               s.value("body", "")});
        next_index_ = doc.value("next_index", std::int64_t{0});
        if (doc.contains("session")) {
          const json& j = doc["session"];
          PlaySessionInfo info{j.at("id").get<std::string>(),
                               j.at("seed").get<std::uint64_t>(),
                               j.value("start_digest", ""),
                               j.value("rules", ""),
                               std::nullopt,
                               j.value("snapshot", "")};
          if (j.contains("record") && j["record"].is_string())
            info.record = j["record"].get<std::string>();
          session_ = info;
        }
      }
    }
  } catch (const json::exception&) {
    segments_.clear();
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
