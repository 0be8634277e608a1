/*
 * Reads and writes recordings, and supplies the pieces that record a live game and check its
 * replay. While playing, CapturingSaves notes the loaded record and refused saves, and
 * InputRecorder collects body lines that text puts under a header. For a replay, load_run_script
 * splits such text into header and body, start_recorded sets up the session, ReplaySaves repeats
 * the refused saves and CheckpointVerifier compares state hashes. Writer and reader must agree on
 * each header word, since parse_recording rejects a line it does not know.
 */
#include "replay/recording.h"

#include <cstring>
#include <sstream>

#include "engine/types.h"
#include "sim/rules_data.h"

namespace virus {

namespace {

constexpr const char* kMagic = "virus-recording";

std::string coord(double v) {
  std::ostringstream s;
  s.precision(17);  // read back to the same double
  s << v;
  return s.str();
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char ch : bytes) {
    // The cast keeps a negative char from spreading its sign bits over the accumulator. Older bits
    // simply fall off the top of acc; only the lowest `bits` of them still count.
    acc = (acc << 8) | static_cast<unsigned char>(ch);
    bits += 8;
    while (bits >= 6) out += kBase64[(acc >> (bits -= 6)) & 63];
  }
  // One or two bytes left over leave 2 or 4 bits, moved up to fill a whole digit. The single byte
  // 0x4d gives digit 19, then 01 shifted to 010000 = 16, so the text is "TQ==".
  if (bits > 0) out += kBase64[(acc << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

// False on a character that is not of the alphabet.
bool unbase64(const std::string& text, std::string& out) {
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const char* at = std::strchr(kBase64, c);
    // strchr also matches the terminating zero of the alphabet, so a zero character in the text
    // needs its own test.
    if (!at || !c) return false;
    acc = (acc << 6) | static_cast<std::uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) out += static_cast<char>((acc >> (bits -= 8)) & 0xff);
  }
  return true;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool parse_hash(const std::string& s, std::uint64_t& out) {
  // Sixteen hex digits are exactly 64 bits, so the conversion below cannot overflow. Only lower
  // case passes, which is what hash_text writes.
  if (s.empty() || s.size() > 16 || s.find_first_not_of("0123456789abcdef") != std::string::npos)
    return false;
  out = std::stoull(s, nullptr, 16);
  return true;
}

std::string answer_line(const DialogAnswer& a) {
  switch (a.kind) {
    case DialogAnswer::Kind::yes:
      return "answer yes";
    case DialogAnswer::Kind::no:
      return "answer no";
    case DialogAnswer::Kind::cancel:
      return "answer cancel";
    case DialogAnswer::Kind::ok:
      return "answer ok";
    case DialogAnswer::Kind::number:
      return "answer " + number_text(a.number);
  }
  return "answer cancel";
}

}  // namespace

bool is_recording_text(const std::string& text) {
  // Comments may stand above the first line that names the format.
  std::size_t at = 0;
  // Skips whole `#` lines and empty lines only; a line starting with a space ends the search. What
  // follows is compared as a prefix, and parse_recording then demands the exact word.
  while (at < text.size() && (text[at] == '#' || text[at] == '\n')) {
    const auto end = text.find('\n', at);
    if (end == std::string::npos) return false;
    at = end + 1;
  }
  return text.compare(at, std::strlen(kMagic), kMagic) == 0;
}

std::string hash_text(std::uint64_t hash) {
  // Sixteen digits and the closing zero. Padding gives every hash the same width: 255 becomes
  // 00000000000000ff.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

Recording parse_recording(const std::string& text, const std::string& file) {
  Recording r;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Captures `number` by reference, so an error names the line being read at that moment, or the
  // last line read once the loop is over.
  auto fail = [&](const std::string& why) { throw ScenarioError(file, number, why); };
  bool begun = false, started = false, named = false, from_snapshot = false;
  std::string body;
  while (std::getline(in, line)) {
    ++number;
    if (begun) {
      // After `begin` the text is passed on untouched, comments included, for parse_scenario to
      // read.
      body += line + "\n";
      continue;
    }
    body += "\n";  // the body's lines keep their numbers in the file
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto w = words_of(line);
    if (w.empty()) continue;
    std::uint64_t n = 0;
    // The format line must be the first one with words, so a file of another format is refused
    // before its header is interpreted.
    if (!named) {
      if (w.size() != 2 || w[0] != kMagic || !scenario_count(w[1], n)) fail("not a recording");
      named = true;
      if (n != kRecordingFormat)
        fail("a recording of format " + w[1] + "; this program reads format " +
             std::to_string(kRecordingFormat));
      continue;
    }
    // Each branch tests the word count and value together, so a known word with a bad value, such
    // as `checkpoints 0`, falls through to the general error at the end.
    if (w[0] == "rules" && w.size() == 2) {
      r.rules = w[1];
    } else if (w[0] == "seed" && w.size() == 2 && scenario_count(w[1], n)) {
      r.seed = n;
    } else if (w[0] == "checkpoints" && w.size() == 2 && scenario_count(w[1], n) && n > 0) {
      r.checkpoint_every = n;
    } else if (w[0] == "start" && w.size() == 2 &&
               (w[1] == "new" || w[1] == "save" || w[1] == "snapshot")) {
      if (started) fail("the recording starts twice");
      started = true;
      // Every slot starts as "0", so a key without a `record` line counts as zero.
      if (w[1] == "save") r.start_save = SaveSnapshot(save_record().size(), "0");
      from_snapshot = w[1] == "snapshot";
    } else if (w[0] == "snapshot" && w.size() == 2 && from_snapshot) {
      // A snapshot is bounded by the recording's own size; it checks its own bytes on restore.
      if (!unbase64(w[1], r.start_snapshot)) fail("a snapshot line that is not base64");
    } else if (w[0] == "record" && w.size() == 2 && r.start_save) {
      // `save0.global.lvl=40` splits at position 16. The name is looked up in the save record to
      // find its slot i, and "40" is stored there as text once it has proved to be a number.
      const auto eq = w[1].find('=');
      const auto& rec = save_record();
      std::size_t i = 0;
      for (; eq != std::string::npos && i < rec.size(); ++i)
        if (w[1].compare(0, eq, rec[i].section + "." + rec[i].key) == 0 &&
            rec[i].section.size() + 1 + rec[i].key.size() == eq)
          break;
      if (eq == std::string::npos || i == rec.size()) fail("no such key of the save record");
      double v = 0;
      if (!scenario_number(w[1].substr(eq + 1), v)) fail("a record value must be a number");
      (*r.start_save)[i] = w[1].substr(eq + 1);
    } else if (w[0] == "begin" && w.size() == 1) {
      begun = true;
    } else {
      fail("cannot read this line of the recording's header");
    }
  }
  if (!begun) fail("the recording has no 'begin' line");
  if (r.rules.empty() || !started) fail("the recording's header lacks its rules or its start");
  if (from_snapshot && r.start_snapshot.empty()) fail("the recording's snapshot is missing");
  r.body = parse_scenario(body, file);
  if (r.body.seed) throw ScenarioError(file, 0, "a recording names its seed in its header");
  return r;
}

RunScript load_run_script(const std::string& path, bool must_be_recording) {
  RunScript out;
  const std::string text = read_scenario_text(path);
  if (is_recording_text(text)) {
    out.recording = parse_recording(text, path);
    // The body is copied out so that a caller can run `scenario` in either case; `recording` tells
    // which kind it was.
    out.scenario = out.recording->body;
  } else if (must_be_recording) {
    throw ScenarioError(path, 1, "not a recording (it has no recording header)");
  } else {
    out.scenario = parse_scenario(text, path);
  }
  return out;
}

void start_recorded(Session& session, Backend backend, const Recording& recording) {
  // A snapshot takes precedence, and the header's seed is then not passed on.
  if (recording.start_snapshot.empty())
    session.start(backend, recording.seed);
  else
    restore_snapshot(session, backend, recording.start_snapshot);
}

void ReplaySaves::save(const GameState& s, std::uint64_t frame) {
  // The failure has to be set before the save it belongs to. Frames without an entry save
  // normally.
  if (auto it = failures_.find(frame); it != failures_.end()) memory_.fail_next(it->second);
  memory_.save(s, frame);
}

void CheckpointVerifier::check(Session& session, const ScenarioCommand& c, const Scenario& sc) {
  std::uint64_t frame = 0, want = 0;
  scenario_count(c.words[1], frame);
  parse_hash(c.words[2], want);
  const std::uint64_t now = session.world().frame();
  // Without enforcement nothing is hashed or counted, so checked() stays at 0.
  if (!enforce_) return;
  const std::uint64_t got = state_hash(session);
  if (now == frame && got == want) {
    ++checked_;
    last_good_ = frame;
    return;
  }
  std::string what = sc.file + ":" + std::to_string(c.line) + ": the replay parts from the " +
                     "recording at frame " + std::to_string(frame) + " (";
  // A wrong frame number is reported ahead of a wrong hash, because hashes taken at different
  // frames say nothing about each other.
  what += now != frame ? "the run is at frame " + std::to_string(now)
                       : "state hash " + hash_text(got) + ", recorded " + hash_text(want);
  what += last_good_ ? "; the checkpoint at frame " + std::to_string(last_good_) + " agreed)"
                     : "; no earlier checkpoint agreed)";
  throw ReplayMismatch(frame, last_good_, what);
}

bool CapturingSaves::load(GameState& s) {
  const bool loaded = inner_.load(s);
  // Taken straight after loading, before play can alter the state. If nothing was loaded start_ is
  // left alone.
  if (loaded) start_ = take_snapshot(s);
  return loaded;
}

// Passes the results on unchanged and keeps a copy of the refused ones. take_failures therefore
// sees a refusal only after this has been called.
std::vector<SaveResult> CapturingSaves::take_results() {
  auto results = inner_.take_results();
  for (const auto& r : results)
    if (!r.ok) failures_.push_back(r);
  return results;
}

std::vector<SaveResult> CapturingSaves::take_failures() {
  std::vector<SaveResult> out;
  // The swap leaves failures_ empty, so a refusal is handed out once.
  out.swap(failures_);
  return out;
}

InputRecorder::InputRecorder(std::uint64_t seed, bool service_available,
                             std::uint64_t checkpoint_every)
    : seed_(seed),
      every_(checkpoint_every ? checkpoint_every : kCheckpointFrames),
      service_(service_available) {
  if (service_available) lines_.push_back("service available");
}

void InputRecorder::before_frame(const Input& in, bool service_available) {
  changes_.clear();
  answers_.clear();
  // last_ starts as a default Input, so the first frame writes only what differs from that.
  if (in.x != last_.x || in.y != last_.y)
    changes_.push_back("pointer " + coord(in.x) + " " + coord(in.y));
  if (in.held != last_.held) changes_.push_back(in.held ? "hold" : "release");
  for (Key k : kAllKeys)
    if (in.key(k) != last_.key(k))
      changes_.push_back("key " + std::string(key_name(k)) + (in.key(k) ? " down" : " up"));
  if (service_available != service_) {
    changes_.push_back(service_available ? "service available" : "service unavailable");
    service_ = service_available;
  }
  last_ = in;
}

void InputRecorder::dialog_answer(const DialogAnswer& a) {
  answers_.push_back(answer_line(a));
}

void InputRecorder::save_failed(std::uint64_t frame, const std::string& reason) {
  // Splitting and joining the reason turns line breaks and runs of spaces into single spaces,
  // keeping the entry on one line. It goes directly to lines_, ahead of any pending count, because
  // the entry carries its own frame number.
  std::string words;
  for (const auto& w : words_of(reason)) words += " " + w;
  lines_.push_back("save-failed " + std::to_string(frame) + (words.empty() ? " failed" : words));
}

void InputRecorder::after_frame(std::uint64_t frame, const std::function<std::uint64_t()>& hash) {
  if (!changes_.empty() || !answers_.empty()) {
    // A frame's answers are queued before the frame runs, so they go above its `frames`.
    if (pending_) lines_.push_back("frames " + std::to_string(pending_));
    lines_.insert(lines_.end(), changes_.begin(), changes_.end());
    lines_.insert(lines_.end(), answers_.begin(), answers_.end());
    pending_ = 0;
    changes_.clear();
    answers_.clear();
  }
  ++pending_;
  // A checkpoint ends the running count so that the replay stands at exactly this frame when it
  // compares. With checkpoints every 300 and one change at frame 151, the body reads `frames 150`,
  // the change, `frames 150`, `check 300`.
  if (frame % every_ == 0) {
    lines_.push_back("frames " + std::to_string(pending_));
    lines_.push_back("check " + std::to_string(frame) + " " + hash_text(hash()));
    pending_ = 0;
    last_check_ = frame;
  }
}

std::string InputRecorder::text(std::uint64_t frame, std::uint64_t hash) const {
  std::string out = std::string(kMagic) + " " + std::to_string(kRecordingFormat) + "\n";
  out += "# Replays with: virus --headless --scenario FILE\n";
  out += "rules " + rules_version() + "\n";
  out += "seed " + std::to_string(seed_) + "\n";
  out += "checkpoints " + std::to_string(every_) + "\n";
  if (!start_snapshot_.empty()) {
    out += "start snapshot\n";
    const std::string text = base64(start_snapshot_);
    // 76 is a multiple of 4, so each full line holds 57 whole bytes. unbase64 starts with no
    // leftover bits on each call and can append line after line.
    for (std::size_t at = 0; at < text.size(); at += 76)
      out += "snapshot " + text.substr(at, 76) + "\n";
  } else if (start_) {
    out += "start save\n";
    const auto& rec = save_record();
    for (std::size_t i = 0; i < rec.size() && i < start_->size(); ++i)
      out += "record " + rec[i].section + "." + rec[i].key + "=" + (*start_)[i] + "\n";
  } else {
    out += "start new\n";
  }
  out += "begin\n";
  for (const auto& l : lines_) out += l + "\n";
  if (pending_) out += "frames " + std::to_string(pending_) + "\n";
  // Skipped when the last checkpoint already fell on this frame, and at frame 0, where last_check_
  // still has its initial value.
  if (frame != last_check_) out += "check " + std::to_string(frame) + " " + hash_text(hash) + "\n";
  return out;
}

}  // namespace virus
