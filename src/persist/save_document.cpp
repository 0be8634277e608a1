/*
 * Moves the save record between an IniFile and a GameState by walking save_record(), whose entries
 * give section, key and field. save_document turns file text into the document that the two
 * readers take, and apply_snapshot puts values back into one.
 */
#include "persist/save_document.h"

namespace virus {

// A snapshot shorter than the record leaves the remaining keys as they were.
void apply_snapshot(IniFile& ini, const SaveSnapshot& snapshot) {
  const auto& record = save_record();
  for (std::size_t i = 0; i < record.size() && i < snapshot.size(); ++i)
    ini.set(record[i].section, record[i].key, snapshot[i]);
}

std::size_t read_record(const IniFile& ini, GameState& s) {
  return read_record([&ini](const SaveKey& k) { return ini.get(k.section, k.key); }, s);
}

RepairedRead read_record_repaired(const IniFile& save, const IniFile* backup, GameState& s) {
  RepairedRead out;
  for (const auto& k : save_record()) {
    const auto text = save.get(k.section, k.key);
    if (text) ++out.found;
    if (const auto v = text ? read_save_number(*text) : std::nullopt) {
      field(s, *k.field) = *v;
      continue;
    }
    const auto old = backup ? backup->get(k.section, k.key) : std::nullopt;
    if (const auto v = old ? read_save_number(*old) : std::nullopt) {
      field(s, *k.field) = *v;
      out.restored.push_back(k.field->name);
      continue;
    }
    // Both cases become 0, but only a key that was present is reported as lost.
    field(s, *k.field) = 0;
    if (text) out.lost.push_back(k.field->name);
  }
  return out;
}

IniFile save_document(std::string_view text, bool cut_last_line) {
  std::string body(without_end_line(text));
  // "a=1\nb=12" keeps "a=1\n". With no line break at all, npos + 1 wraps to 0 and the whole body
  // goes.
  if (cut_last_line && !ends_whole(text) && !body.empty() && body.back() != '\n' &&
      body.back() != '\r')
    body.erase(body.find_last_of("\r\n") + 1);
  IniFile ini;
  ini.load_text(body);
  return ini;
}

std::string field_list(const std::vector<std::string>& names, std::size_t shown) {
  std::string out;
  const std::size_t n = std::min(names.size(), shown);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() > n) out += " and " + std::to_string(names.size() - n) + " more";
  return out;
}

}  // namespace virus
