/*
 * Turns the saved fields of the state into text and back. save_record fixes which fields are saved
 * and in what order, and a snapshot is a plain list of values in that order, so position alone
 * ties a value to its field. Numbers are written by format_save_number and read by
 * read_save_number, which refuses what is not a finite decimal number; the readers of whole
 * records put 0 in its place.
 */
#include "core/save_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace virus {

namespace {

// The saved rows of the field table, in the order of their save column.
std::vector<SaveKey> build_record() {
  std::vector<SaveKey> r;
  // Keeps pointers into the field table, which is static and so outlives the record.
  for (const FieldInfo& f : game_state_fields())
    if (f.saved) r.push_back({std::string(f.save_section), "global." + f.name, &f});
  std::sort(r.begin(), r.end(), [](const SaveKey& a, const SaveKey& b) {
    return a.field->save_order < b.field->save_order;
  });
  return r;
}

}  // namespace

const std::vector<SaveKey>& save_record() {
  static const std::vector<SaveKey> record = build_record();
  return record;
}

SaveSnapshot take_snapshot(const GameState& s) {
  SaveSnapshot out;
  out.reserve(save_record().size());
  for (const auto& k : save_record()) out.push_back(format_save_number(field(s, *k.field)));
  return out;
}

void apply_record(const SaveSnapshot& snapshot, GameState& s) {
  const auto& record = save_record();
  // A snapshot shorter than the record sets the remaining fields to 0 instead of leaving them
  // alone.
  for (std::size_t i = 0; i < record.size(); ++i)
    field(s, *record[i].field) = i < snapshot.size() ? parse_save_number(snapshot[i]) : 0;
}

std::size_t read_record(const RecordLookup& lookup, GameState& s) {
  std::size_t found = 0;
  for (const auto& k : save_record()) {
    const auto value = lookup(k);
    // Counts values present, even those that can't be parsed and become 0.
    if (value) ++found;
    field(s, *k.field) = value ? parse_save_number(*value) : 0;
  }
  return found;
}

std::string record_text(const SaveSnapshot& snapshot) {
  std::string out;
  const auto& record = save_record();
  for (std::size_t i = 0; i < record.size() && i < snapshot.size(); ++i)
    out += record[i].section + "." + record[i].key + "=" + snapshot[i] + "\n";
  return out;
}

std::optional<SaveSnapshot> parse_record_text(const std::string& text) {
  const auto& record = save_record();
  // Names that the text lacks stay "0". Unknown names are passed over, and a repeated name takes
  // its last value.
  SaveSnapshot out(record.size(), "0");
  std::size_t found = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    for (std::size_t i = 0; i < record.size(); ++i)
      if (name == record[i].section + "." + record[i].key) {
        out[i] = line.substr(eq + 1);
        ++found;
        break;
      }
  }
  if (found == 0) return std::nullopt;
  return out;
}

std::string format_save_number(double value) {
  char buf[40];
  // Whole numbers are written without a point or exponent: 1000 gives "1000". Others get 17
  // significant digits, enough to read back the same double, so 0.7 becomes 0.69999999999999996.
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", value);
  else
    std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

double parse_save_number(const std::string& text) {
  return read_save_number(text).value_or(0);
}

std::optional<double> read_save_number(const std::string& text) {
  size_t b = 0, e = text.size();
  auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  // One matching pair of quotes is removed, with the blanks inside it: "' 25 '" reads as 25. A
  // lone quote stays and fails the character test below.
  if (e - b >= 2 && (text[b] == '"' || text[b] == '\'') && text[e - 1] == text[b]) {
    ++b;
    --e;
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
  }
  if (b == e) return std::nullopt;
  const std::string s = text.substr(b, e - b);
  // Only decimal forms count as numbers here: no hex, no inf or nan.
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' ||
          ch == 'E'))
      return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be used up, which rejects "1.2.3", and the value must be finite, which
  // rejects "1e999".
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace virus
