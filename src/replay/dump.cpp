/*
 * Turns a session and the record of what was drawn into one JSON document, and writes it to a file
 * or standard output. state_dump gathers the world, the game state, the live entities, the drawn
 * texts and bars, the effects and the events, passing most numbers through num and each event
 * through event_json. The ordered JSON type keeps keys in the order they are inserted, so the
 * order of the statements is the order of the output.
 */
#include "replay/dump.h"

#include <cmath>
#include <fstream>
#include <iostream>

#include "persist/ini_file.h"

namespace virus {

namespace {

// Whole numbers as integers, so the dump reads 10 and not 10.0.
nlohmann::ordered_json num(double v) {
  // The bound lies just under 2^53, up to which a double holds every whole number exactly, so the
  // cast neither overflows nor changes the value. Fractions, larger values and non-finite ones
  // stay doubles.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
    return static_cast<long long>(v);
  return v;
}

nlohmann::ordered_json colour_json(Colour c) {
  return nlohmann::ordered_json::array({c.r, c.g, c.b});
}

// Frame and type are always written; the other keys depend on the type, and several appear only
// when they have something to tell.
nlohmann::ordered_json event_json(const Event& e) {
  nlohmann::ordered_json j = {{"frame", e.frame}, {"type", e.type}};
  if (e.type == "dialog") {
    j["dialog"] = e.dialog;
    j["text"] = e.text;
    j["answer"] = e.answer;
  } else if (e.type == "browser") {
    j["address"] = e.name;
  } else if (e.type == "save") {
    // A save that worked carries no ok key, so its absence means success.
    if (!e.ok) {
      j["ok"] = false;
      j["reason"] = e.text;
    }
  } else if (e.type == "volume") {
    if (!e.args.empty()) j["volume"] = num(std::get<double>(e.args[0]));
  } else if (!e.name.empty()) {
    j["name"] = e.name;
  }
  // A volume event has already given its argument under its own key and must not repeat it here.
  if (e.type != "volume" && !e.args.empty()) {
    auto args = nlohmann::ordered_json::array();
    for (const auto& a : e.args) {
      if (const auto* s = std::get_if<std::string>(&a))
        args.push_back(*s);
      else
        args.push_back(num(std::get<double>(a)));
    }
    j["args"] = args;
  }
  // A missing count stands for an event that was not repeated.
  if (e.count > 1) j["count"] = e.count;
  return j;
}

}  // namespace

nlohmann::ordered_json state_dump(Session& session, const DrawRecord& record) {
  World& world = session.world();
  nlohmann::ordered_json d;
  d["frame"] = world.frame();
  d["room"] = world.room_name(world.room());
  d["frame_rate"] = world.frame_rate();
  d["volume"] = num(record.volume);
  d["seed"] = world.seed();

  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  for (const auto& f : game_state_fields()) state[f.name] = num(field(session.state(), f));
  d["state"] = state;

  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  nlohmann::ordered_json instances = nlohmann::ordered_json::array();
  for (Entity* e : world.live()) {
    const std::string& kind = e->kind_name();
    // value() supplies 0 for a kind not met before, so the first entity of a kind makes its count
    // 1.
    counts[kind] = counts.value(kind, 0) + 1;
    VarList vars;
    // Each entity fills in its own list of variables, so a new kind needs no change here.
    e->vars(vars);
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    for (const auto& [name, value] : vars.items) v[name] = num(value);
    instances.push_back({{"kind", kind},
                         {"x", num(e->x)},
                         {"y", num(e->y)},
                         {"image", e->image_name()},
                         {"alpha", num(e->alpha)},
                         {"angle", num(e->angle)},
                         {"vars", v}});
  }
  d["entities"] = counts;
  d["instances"] = instances;

  nlohmann::ordered_json texts = nlohmann::ordered_json::array();
  for (const auto& t : record.texts)
    texts.push_back({{"text", t.text},
                     {"font", std::string(font_name(t.font))},
                     {"colour", colour_json(t.colour)},
                     {"x", num(t.x)},
                     {"y", num(t.y)}});
  d["texts"] = texts;

  nlohmann::ordered_json bars = nlohmann::ordered_json::array();
  for (const auto& b : record.bars)
    bars.push_back({{"amount", num(b.amount)},
                    {"x", num(b.x)},
                    {"y", num(b.y)},
                    {"w", num(b.w)},
                    {"h", num(b.h)},
                    {"back", colour_json(b.back)},
                    {"colour_0", colour_json(b.colour_0)},
                    {"colour_100", colour_json(b.colour_100)},
                    {"fill", colour_json(bar_fill_colour(b))},
                    {"from_right", b.fill_from_right}});
  d["bars"] = bars;

  nlohmann::ordered_json effects = nlohmann::ordered_json::object();
  for (const auto& [key, n] : record.effect_counts) effects[key] = n;
  d["effects"] = effects;

  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (const auto& e : session.events().events()) events.push_back(event_json(e));
  d["events"] = events;
  return d;
}

// True if the option is set or the scenario holds a dump command; the test for empty words guards
// the look at words[0].
bool dump_wanted(const std::string& dump_option, const Scenario& scenario) {
  if (!dump_option.empty()) return true;
  for (const auto& c : scenario.commands)
    if (!c.words.empty() && c.words[0] == "dump") return true;
  return false;
}

bool write_dump(const nlohmann::ordered_json& dump, const std::string& path) {
  const std::string text = dump.dump(1) + "\n";
  if (path == "-") {
    // Flushing before the stream is tested lets a failed write show in the result.
    std::cout << text << std::flush;
    return static_cast<bool>(std::cout);
  }
  return write_file_atomic(path, text);
}

}  // namespace virus
