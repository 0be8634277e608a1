// Save files that were damaged, are no save at all, or cannot be written: the player keeps what
// the file still holds and is told what happened.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "core/save_file.h"
#include "support/test_world.h"

namespace virus {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TestGame;
using test::write_file;

// The values differ from those of a fresh game (lvl 57 against 10, acid 7 against 6, lang 2
// against 1, sound 0 against 1), so a check on them shows whether the file was read or the
// starting values stayed.
GameState progressed() {
  GameState s;
  s.lvl = 57;
  s.kill = 12345;
  s.honor = 4321;
  s.acid = 7;
  s.lang = 2;
  s.sound = 0;
  s.achivement_flag[40] = 1;
  county_pop(s, 15) = 12;
  return s;
}

// The file the game itself writes for `s`.
std::string record_text(const GameState& s) {
  // The record goes into an empty IniFile, so the text holds the game's own sections and no
  // foreign ones. The end line is put on last, over the finished text.
  IniFile ini;
  apply_snapshot(ini, take_snapshot(s));
  return with_end_line(ini.text());
}

// `line` put in right after the line that starts with `after`.
std::string insert_after(std::string text, const std::string& after, const std::string& line) {
  // The + 1 steps past the line break, so the new line begins at the start of a line and pushes
  // the following one down whole.
  const auto at = text.find('\n', text.find(after)) + 1;
  return text.insert(at, line + "\n");
}

// The event log keeps everything since the game started, so the size of this list counts all
// messages so far. Tests use it to show that a message came once and was not repeated.
std::vector<std::string> dialog_texts(TestGame& g) {
  std::vector<std::string> out;
  for (const auto& e : g.session.events().events())
    if (e.type == "dialog") out.push_back(e.text);
  return out;
}

// The pointers lead into the session's own log and are not copies. Ask for a new list after
// running more frames, as the tests below do, and do not hold on to an old one.
std::vector<const Event*> save_events(TestGame& g) {
  std::vector<const Event*> out;
  for (const auto& e : g.session.events().events())
    if (e.type == "save") out.push_back(&e);
  return out;
}

// No backup lies beside these files, so a field whose line is damaged has nowhere to come from and
// reads 0. Every other field must equal the one saved, and the player gets one message that names
// the copy kept.
TEST(DamagedSaveTest, ADamagedLineCostsThatLineOnly) {
  const GameState saved = progressed();
  const std::string good = record_text(saved);
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lost;  // fields that read 0
  };
  std::string nul_in_key = good;
  // The 17 characters of the good line give way to 18 bytes, the extra one being the NUL. The
  // length has to be passed, since a plain C string would end at the NUL. The literal is split
  // because "\0345" in one piece would be read as the octal escape \034 followed by a 5.
  nul_in_key.replace(nul_in_key.find("global.kill=12345"), 17,
                     std::string("global.kill=12\0"
                                 "345",
                                 18));
  // Every break turns into a bare CR, so a reader that splits at '\n' alone would see this copy as
  // one single line.
  std::string cr_only = good;
  for (auto& ch : cr_only)
    if (ch == '\n') ch = '\r';
  // Only the NUL inside the kill line costs a field. In the "[save4]" case a lone "[" stands
  // between a good header and the key below it, and that key must still load: a broken header does
  // not end the section it stands in. The long line is one character over kMaxIniLine and sits
  // between "[save9]" and kill, which must load too.
  const Case cases[] = {
      {"a line of one NUL byte", insert_after(good, "global.lvl", std::string(1, '\0')), {}},
      {"NUL inside a key's line", nul_in_key, {"kill"}},
      {"a header without its ]", insert_after(good, "[save4]", "["), {}},
      {"a named header without its ]", insert_after(good, "global.c=", "[save77"), {}},
      {"a header with a NUL", insert_after(good, "global.free", std::string("[sa\0ve]", 7)), {}},
      {"bytes that are not UTF-8", insert_after(good, "global.kill", "\xff\xfe=\xc3("), {}},
      {"a line over the limit",
       insert_after(good, "[save9]", std::string(kMaxIniLine + 1, '9')),
       {}},
      {"lines that end in CR alone, one damaged", insert_after(cr_only, "[ach40]", "["), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With false the game is not started yet, which leaves time to put a file in its folder. The
    // file has to be there before start(), because that is when it is read.
    TestGame g(1, false);
    write_file(g.data_dir() / "save.ini", c.text);
    g.start();
    for (const auto& k : save_record()) {
      const bool lost = std::find(c.lost.begin(), c.lost.end(), k.field->name) != c.lost.end();
      // The loop walks the whole record table, so a field lost without being listed in the case
      // fails here as well as a listed one that kept its value.
      EXPECT_EQ(field(g.s(), *k.field), lost ? 0 : field(saved, *k.field)) << k.field->name;
    }
    // The reset entity has saved: the repaired record, and the original beside it.
    EXPECT_EQ(read_file(g.data_dir() / "save.ini"), record_text(g.s()));
    // The copy is compared byte for byte with what was written, so NULs, bad UTF-8 and odd line
    // ends must all survive in it.
    EXPECT_EQ(read_file(g.data_dir() / "save.ini.damaged"), c.text);
    // 151 frames take the game past the timed save at frame 150. The single message expected below
    // therefore also shows that a later save does not repeat it.
    g.frames(151);
    ASSERT_EQ(dialog_texts(g).size(), 1u);
    EXPECT_NE(dialog_texts(g)[0].find("save.ini.damaged"), std::string::npos);
  }
}

// The counterpart of the damaged cases: the same record left untouched must bring no message and
// leave no copy, even after the timed save at frame 150.
TEST(DamagedSaveTest, AFileTheGameWroteIsNotTakenAsDamaged) {
  TestGame g(1, false);
  write_file(g.data_dir() / "save.ini", record_text(progressed()));
  g.start();
  g.frames(151);
  EXPECT_EQ(g.s().kill, 12345);
  EXPECT_TRUE(dialog_texts(g).empty());
  EXPECT_FALSE(fs::exists(g.data_dir() / "save.ini.damaged"));
}

// A file that holds no key of the record is not a save with everything missing. It is moved away
// under a name that tells why, and the game starts with its normal values where a damaged save
// would read 0.
TEST(DamagedSaveTest, AFileWithNoSaveIsMovedAsideAndANewGameBegins) {
  struct Case {
    const char* what;
    // A function and not a text, because the last case puts a folder where the file should be.
    std::function<void(const fs::path&)> make;
    const char* aside;
  };
  // In the first case "global.lvI" ends in a capital I, so the key is unknown although "[save0]"
  // is a section of the record. A known header alone does not make the file a save.
  const Case cases[] = {
      {"none of the record's keys",
       [](const fs::path& p) { write_file(p, "[other]\nx=1\n[save0]\nglobal.lvI=5\n"); },
       "save.ini.not-a-save"},
      {"an empty file", [](const fs::path& p) { write_file(p, ""); }, "save.ini.not-a-save"},
      {"nothing but NUL bytes", [](const fs::path& p) { write_file(p, std::string(64, '\0')); },
       "save.ini.not-a-save"},
      {"a folder that cannot be read as a file", [](const fs::path& p) { fs::create_directory(p); },
       "save.ini.unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame g(1, false);
    c.make(g.data_dir() / "save.ini");
    g.start();
    g.frames(2);
    // These are the starting values of a new game. Zeros here would mean that the file was loaded
    // as a save whose keys were all missing.
    EXPECT_EQ(g.s().lvl, 10);
    EXPECT_EQ(g.s().sound, 1);
    EXPECT_EQ(g.s().lang, 1);
    EXPECT_EQ(g.s().acid, 6);
    EXPECT_EQ(county_pop(g.s(), 5), 1000);
    EXPECT_TRUE(fs::exists(g.data_dir() / c.aside));
    // The new game has already saved under the old name, which also shows that the folder in the
    // last case was moved out of the way and not just skipped.
    EXPECT_EQ(read_file(g.data_dir() / "save.ini"), record_text(g.s()));
    const auto texts = dialog_texts(g);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(c.aside), std::string::npos) << texts[0];
  }
  // A second such file does not replace the first one kept.
  TestGame g(1, false);
  write_file(g.data_dir() / "save.ini.not-a-save", "first");
  write_file(g.data_dir() / "save.ini", "second");
  g.start();
  EXPECT_EQ(read_file(g.data_dir() / "save.ini.not-a-save"), "first");
  EXPECT_EQ(read_file(g.data_dir() / "save.ini.not-a-save-2"), "second");
}

// The save before the damaged one: every field a value of its own, so a test can tell which
// copy a value came from.
GameState previous_save() {
  // Five fields are set apart from progressed(), such as kill with 12000 against 12345 and lvl
  // with 56 against 57. The others, lang 2 among them, are the same in both copies, so only these
  // five show which copy was used.
  GameState s = progressed();
  s.lvl = 56;
  s.kill = 12000;
  s.honor = 4000;
  s.acid = 5;
  county_pop(s, 15) = 20;
  return s;
}

// Starts a game on `save` with `backup` beside it (none when empty).
struct Started {
  // The tests take a reference to the game behind this pointer, so the Started object has to live
  // as long as that reference is used.
  std::unique_ptr<TestGame> g = std::make_unique<TestGame>(1, false);
  // Both files must be in place before start(), since loading and the first save happen there. The
  // one frame after it is enough for the message about the load to reach the event log.
  explicit Started(const std::string& save,
                   const std::string& backup = record_text(previous_save())) {
    write_file(g->data_dir() / "save.ini", save);
    if (!backup.empty()) write_file(g->data_dir() / "save.ini.bak", backup);
    g->start();
    g->frames(1);
  }
};

// Whatever the point of the cut, each field must be either the new value, if its line is whole, or
// the previous save's value. A half number or a 0 for a lost field fails.
TEST(RepairFromBackupTest, ASaveCutAnywhereTakesWhatItLostFromThePreviousSave) {
  const std::string good = record_text(progressed());
  const GameState want_new = progressed(), want_old = previous_save();
  // Cut after every line, and inside lines (in a key, in a value, before the end line's break).
  std::vector<std::size_t> cuts;
  // A cut at `at` keeps the characters before it. For "global.lvl=57" this gives "global.lvl" at
  // the '=', "global.lvl=" one further on, and the full "global.lvl=57" without its break at the
  // '\n'.
  for (std::size_t at = 0; at < good.size(); ++at)
    if (good[at] == '\n' || good[at] == '=' || (at > 0 && good[at - 1] == '=')) cuts.push_back(at);
  // This cut keeps 14 characters from the start of the key, so the text ends in "global.kill=12".
  // That reads as a good number, yet kill must come back as 12000 from the backup and not as 12.
  cuts.push_back(good.find("global.kill=123") + 14);  // "global.kill=123" of 12345
  for (std::size_t cut : cuts) {
    const std::string text = good.substr(0, cut);
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(good.size()));
    Started run(text);
    TestGame& g = *run.g;
    for (const auto& k : save_record()) {
      const double got = field(g.s(), *k.field);
      const double mine = field(want_new, *k.field), old = field(want_old, *k.field);
      // Either the value the cut file still holds whole, or the previous save's.
      const std::string line = k.key + "=" + format_save_number(mine) + "\n";
      // The search includes the line break, so a value at the very end of the cut counts as lost
      // even if all its digits are there: nothing tells "57" from the start of a longer number.
      const bool whole_in_cut = text.find(line) != std::string::npos;
      EXPECT_EQ(got, whole_in_cut ? mine : old) << k.field->name;
    }
    const auto texts = dialog_texts(g);
    if (cut == good.size() - 1) continue;  // only the end line's break is gone: nothing lost
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("(save.ini.bak)"), std::string::npos) << texts[0];
    // A cut before the first key's line ends leaves no save at all: kept aside under its name.
    const bool none = text.find('\n', text.find("global.lvl=")) == std::string::npos;
    // `none` covers two cases. If "global.lvl=" was cut away, the inner find gives npos and the
    // outer search from there finds nothing; if the cut falls inside that line, there is no break
    // after it.
    EXPECT_EQ(read_file(g.data_dir() / (none ? "save.ini.not-a-save" : "save.ini.damaged")), text);
  }
}

// A value that cannot be read, or a key missing from a file that still has its end line, is taken
// from the backup. A readable value that merely differs from the backup is the player's own and
// stays, with no message.
TEST(RepairFromBackupTest, ADamagedFieldComesBackAndAHandEditStands) {
  const std::string good = record_text(progressed());
  // Each call starts from a fresh copy of the good text, so the cases do not build on each other.
  // 17 is the length of "global.kill=12345".
  auto with_kill = [&](const std::string& line) {
    std::string t = good;
    return t.replace(t.find("global.kill=12345"), 17, line);
  };
  std::string header = good;
  // The key below this header is intact, but it now belongs to a section the record does not know,
  // so kill counts as lost although its line can be read.
  header.replace(header.find("[save9]"), 7, "[sav9]");
  struct Case {
    const char* what;
    std::string text;
    double kill;  // what kill loads as
    bool told;    // a message says what was restored
  };
  // A number must fill the whole value: 12abc is not taken as 12, nor 0x10 as 16. 1e400 is well
  // formed but beyond the largest double, about 1.8e308. The NUL case again gives its length, 18,
  // and splits the literal so that the digits after \0 do not join the escape.
  const Case cases[] = {
      {"not a number", with_kill("global.kill=nan"), 12000, true},
      {"junk after the digits", with_kill("global.kill=12abc"), 12000, true},
      {"hex", with_kill("global.kill=0x10"), 12000, true},
      {"out of range", with_kill("global.kill=1e400"), 12000, true},
      {"empty", with_kill("global.kill="), 12000, true},
      {"a renamed key", with_kill("global.kiIl=12345"), 12000, true},
      {"a renamed header", header, 12000, true},
      {"a NUL byte",
       with_kill(std::string("global.kill=1\0"
                             "2345",
                             18)),
       12000, true},
      {"the line gone", with_kill(""), 12000, true},
      {"a hand edit", with_kill("global.kill=999"), 999, false},
      {"a hand edit with blanks and quotes", with_kill("global.kill = \"77\""), 77, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Started run(c.text);
    TestGame& g = *run.g;
    EXPECT_EQ(g.s().kill, c.kill);
    EXPECT_EQ(g.s().lvl, 57);  // the rest as the save has it
    EXPECT_EQ(g.s().honor, 4321);
    const auto texts = dialog_texts(g);
    // The count is asserted before texts[0] is used, since the hand edits leave the list empty.
    ASSERT_EQ(texts.size(), c.told ? 1u : 0u);
    if (!c.told) continue;
    // The save has lang 2, so the message is in Russian. The checks look for the file name and the
    // field name, which are not translated.
    EXPECT_NE(texts[0].find("(save.ini.bak)"), std::string::npos) << texts[0];
    // The colon before and the full stop after show that kill is the only field in the list:
    // nothing else was taken from the backup.
    EXPECT_NE(texts[0].find(": kill."), std::string::npos) << texts[0];
    // What the game could not read is kept aside, and an unknown key stays in the save.
    EXPECT_EQ(read_file(g.data_dir() / "save.ini.damaged"), c.text);
    // The std::string is needed to compare the characters; two const char* would be compared by
    // address.
    if (std::string(c.what) == "a renamed key") {
      EXPECT_NE(read_file(g.data_dir() / "save.ini").find("global.kiIl=12345\n"),
                std::string::npos);
    }
  }
}

// kill is gone from both copies, while honor is unreadable in the save and gone from the backup.
// Both end at 0, but the message names honor alone, as its line was there and could not be read.
TEST(RepairFromBackupTest, WhatNeitherCopyHoldsFollowsTheRuleForAMissingKey) {
  std::string text = record_text(progressed());
  text.replace(text.find("global.honor=4321"), 17, "global.honor=lots");
  // The erased range runs from one header to the next, so it takes the header and its keys
  // together. It relies on "[save10]" coming right after "[save9]" in the record's order.
  text.erase(text.find("[save9]"), text.find("[save10]") - text.find("[save9]"));
  std::string backup = record_text(previous_save());
  backup.erase(backup.find("[save23]"), backup.find("[ach0]") - backup.find("[save23]"));
  backup.erase(backup.find("[save9]"), backup.find("[save10]") - backup.find("[save9]"));
  Started run(text, backup);
  TestGame& g = *run.g;
  EXPECT_EQ(g.s().honor, 0);
  EXPECT_EQ(g.s().kill, 0);
  EXPECT_EQ(g.s().lvl, 57);
  const auto texts = dialog_texts(g);
  ASSERT_EQ(texts.size(), 1u);
  g.s().lang = 1;
  // The dialog was shown in the saved language 2. The same notice is built again for language 1,
  // so that the English sentence can be checked.
  EXPECT_NE(save_notice_text(SaveNotice::restored, g.store->notice_detail(SaveNotice::restored), 1)
                .find("Could not be read and start from 0: honor."),
            std::string::npos)
      << texts[0];
}

// A section missing from a file with an end line is a loss to report. Without end line and backup
// it is taken as an older save that never had the section: the field reads 0 and nothing is said.
TEST(RepairFromBackupTest, AnOldSaveWithoutEndLineOrBackupLoadsAsBefore) {
  IniFile ini;
  apply_snapshot(ini, take_snapshot(progressed()));
  // The text is taken straight from the IniFile, without with_end_line, which is what makes it an
  // old save here.
  std::string old = ini.text();
  old.erase(old.find("[save23]"), old.find("[ach0]") - old.find("[save23]"));
  Started run(old, "");
  TestGame& g = *run.g;
  EXPECT_EQ(g.s().kill, 12345);
  EXPECT_EQ(g.s().honor, 0);  // missing, as ever
  EXPECT_TRUE(dialog_texts(g).empty());
  EXPECT_FALSE(fs::exists(g.data_dir() / "save.ini.damaged"));
  // From now on the game keeps the end line and a backup.
  EXPECT_TRUE(ends_whole(read_file(g.data_dir() / "save.ini")));
  EXPECT_TRUE(fs::exists(g.data_dir() / "save.ini.bak"));
}

// Two saves in a row, with kill 1 and then 2, must leave 1 in the backup and 2 in the save, so
// each save keeps the one before it.
TEST(RepairFromBackupTest, TheBackupIsThePreviousGoodSave) {
  TestGame g;
  g.s().kill = 1;
  save_game(g.game());
  g.s().kill = 2;
  save_game(g.game());
  GameState bak, now;
  IniFile a, b;
  a.load_text(read_file(g.data_dir() / "save.ini.bak"));
  b.load_text(read_file(g.data_dir() / "save.ini"));
  read_record(a, bak);
  read_record(b, now);
  EXPECT_EQ(bak.kill, 1);
  EXPECT_EQ(now.kill, 2);
  // A damaged save is no good copy: the first save after it keeps the old backup.
  std::string damaged = read_file(g.data_dir() / "save.ini");
  damaged.replace(damaged.find("global.kill=2"), 13, "global.kill=?");
  // The second game gets the damaged save together with the first game's backup. Its first save
  // comes during start(); if that put the damaged file in the backup's place, the last good copy
  // of kill would be gone.
  TestGame h(1, false);
  write_file(h.data_dir() / "save.ini", damaged);
  fs::copy(g.data_dir() / "save.ini.bak", h.data_dir() / "save.ini.bak");
  h.start();  // the reset entity saves
  EXPECT_EQ(h.s().kill, 1);
  EXPECT_EQ(read_file(h.data_dir() / "save.ini.bak"), read_file(g.data_dir() / "save.ini.bak"));
}

// With a backup beside it, a file that is no save does not lead to a new game: all fields come
// from the backup. The file is still kept as not-a-save, not as damaged.
TEST(RepairFromBackupTest, AFileWithNoSaveTakesTheWholeRecordFromTheBackup) {
  Started run("[other]\nx=1\n");
  TestGame& g = *run.g;
  EXPECT_EQ(g.s().kill, 12000);
  EXPECT_EQ(g.s().lvl, 56);
  EXPECT_EQ(read_file(g.data_dir() / "save.ini.not-a-save"), "[other]\nx=1\n");
  const auto texts = dialog_texts(g);
  ASSERT_EQ(texts.size(), 1u);
  // The list follows the order of the record table, so a message about the whole record begins
  // with lvl and name.
  EXPECT_NE(texts[0].find(": lvl, name"), std::string::npos) << texts[0];
}

TEST(FailedSaveTest, IsLoggedAsFailedToldOnceAndRetried) {
  TestGame g;
  const fs::path save = g.data_dir() / "save.ini";
  const std::string before = read_file(save);
  // Something the game cannot replace stands where the file was.
  fs::remove(save);
  fs::create_directory(save);
  g.frames(301);  // two timed saves, both failing
  auto saves = save_events(g);
  // One save at the start plus those at frames 150 and 300. A failed save is logged like any
  // other, with ok set to false and the file named in its text.
  ASSERT_EQ(saves.size(), 3u);
  EXPECT_TRUE(saves[0]->ok);  // the reset entity's, at start
  for (int i : {1, 2}) {
    EXPECT_FALSE(saves[static_cast<size_t>(i)]->ok);
    EXPECT_NE(saves[static_cast<size_t>(i)]->text.find("save.ini"), std::string::npos);
  }
  // Two failures in a row bring one message. The save that succeeds further down ends that
  // silence, which is why the failure after it raises the count to 2.
  EXPECT_EQ(dialog_texts(g).size(), 1u);
  EXPECT_NE(dialog_texts(g)[0].find("could not be saved"), std::string::npos);
  // Cleared: the next save goes through; a later failure is told again.
  fs::remove(save);
  g.frames(150);
  ASSERT_EQ(save_events(g).size(), 4u);
  EXPECT_TRUE(save_events(g)[3]->ok);
  EXPECT_EQ(read_file(save), record_text(g.s()));
  fs::remove(save);
  fs::create_directory(save);
  g.frames(150);
  EXPECT_EQ(dialog_texts(g).size(), 2u);
  (void)before;
}

TEST(FailedSaveTest, AFullDiskLeavesTheOldFileWhole) {
  TestGame g;
  const fs::path save = g.data_dir() / "save.ini";
  const std::string before = read_file(save);
  // The level now differs from the one on disk, so a save that got through would show up in the
  // comparison with `before`.
  g.s().lvl = 99;
  // A file size limit fails the write part of the way in, as a full disk does.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, the write over the limit returns
  // an error instead, which is what the game has to handle.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  // 100 bytes are far less than the record needs. Only the soft limit is lowered, so the process
  // may raise it again afterwards.
  tight.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  save_game(g.game());
  // The limit holds for the whole process, so it is lifted before any check can write output. The
  // signal handler goes back after it, as a large write under the tight limit would otherwise end
  // the test run.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(read_file(save), before);
  EXPECT_FALSE(save_events(g).back()->ok);
  for (const auto& e : fs::directory_iterator(g.data_dir()))  // no temporary file left
    EXPECT_TRUE(e.path().filename() == "save.ini" || e.path().filename() == "save.ini.bak")
        << e.path();
}

TEST(FailedSaveTest, AReadOnlyFileIsLeftAloneAndToldOnce) {
  TestGame g(1, false);
  const fs::path save = g.data_dir() / "save.ini";
  const std::string text = record_text(progressed());
  write_file(save, text);
  // Only the file is read-only, the folder is not. Putting a new file in its place by renaming
  // would still work, so the file's own mode has to be respected by the game.
  fs::permissions(save, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  g.start();
  // 58 against the 57 on disk, so a save that slipped through would change the text.
  g.s().lvl = 58;
  g.frames(301);
  EXPECT_EQ(read_file(save), text);
  EXPECT_EQ(fs::status(save).permissions() & fs::perms::owner_write, fs::perms::none);
  for (const Event* e : save_events(g)) EXPECT_FALSE(e->ok);
  ASSERT_EQ(dialog_texts(g).size(), 1u);
  EXPECT_NE(dialog_texts(g)[0].find("только для чтения"), std::string::npos);  // lang 2 saved
}

TEST(SaveWriteTest, ASymlinkedFileIsWrittenThroughTheLinkAndKeepsItsMode) {
  TestGame g(1, false);
  // The target has another folder and another name than save.ini, so the game has to follow the
  // link to find where to write.
  const fs::path real = g.data_dir() / "elsewhere" / "my-save.ini";
  fs::create_directories(real.parent_path());
  write_file(real, record_text(progressed()));
  // Owner-only access, which a newly created file would not have by default. The last check makes
  // sure the replacement takes over the mode of the old file.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, g.data_dir() / "save.ini");
  g.start();
  g.s().lvl = 77;
  save_game(g.game());
  // A file renamed onto the link's own path would replace the link with a plain file and leave the
  // real save out of date.
  EXPECT_TRUE(fs::is_symlink(g.data_dir() / "save.ini"));
  EXPECT_NE(read_file(real).find("global.lvl=77\n"), std::string::npos);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SaveWriteTest, LeftoverTemporariesOfTheGameGoAtStart) {
  TestGame g(1, false);
  const fs::path d = g.data_dir();
  // The two that go have the save's own name, ".tmp-" and exactly six letters or digits. The other
  // three each miss one part: "short" has five characters, one belongs to another file, and one
  // goes on after the six.
  for (const char* name : {"save.ini.tmp-a1B2c3", "save.ini.tmp-ZZZZZZ", "save.ini.tmp-short",
                           "notes.tmp-a1B2c3", "save.ini.tmp-a1B2c3.txt"})
    write_file(d / name, "x");
  g.start();
  EXPECT_FALSE(fs::exists(d / "save.ini.tmp-a1B2c3"));
  EXPECT_FALSE(fs::exists(d / "save.ini.tmp-ZZZZZZ"));
  for (const char* kept : {"save.ini.tmp-short", "notes.tmp-a1B2c3", "save.ini.tmp-a1B2c3.txt"})
    EXPECT_TRUE(fs::exists(d / kept)) << kept;
}

// The file is read at start and its foreign sections are kept in memory, so they are written back
// with each save even when the file has been replaced in the meantime.
TEST(SaveWriteTest, SavesDoNotReadTheFileAgain) {
  TestGame g(1, false);
  write_file(g.data_dir() / "save.ini", "[mods]\nvolume=11\n" + record_text(progressed()));
  g.start();
  // Whatever lands in the file during play is not read back in: the game's record stands.
  write_file(g.data_dir() / "save.ini", "[intruder]\nx=1\n");
  save_game(g.game());
  const std::string now = read_file(g.data_dir() / "save.ini");
  EXPECT_NE(now.find("[mods]\nvolume=11\n"), std::string::npos);
  EXPECT_EQ(now.find("intruder"), std::string::npos);
  EXPECT_NE(now.find("global.kill=12345\n"), std::string::npos);
}

TEST(SaveWriteTest, TheBackgroundWriterWritesTheSameFileAndLogsTheFrameSaved) {
  TestGame sync_game;
  TestGame bg(1, false);
  // This has to come before start(), whose reset entity already makes the first save.
  bg.use_background_saves();
  bg.start();
  for (TestGame* g : {&sync_game, &bg}) {
    g->s().kill = 5;
    g->frames(150);
    // finish() completes the pending write, so the file can be compared below, and the extra frame
    // lets the result reach the event log. The event must still carry frame 150, when the state
    // was taken, and not the later frame in which the write was reported.
    g->game().saves->finish();
    g->frames(1);
  }
  EXPECT_EQ(read_file(bg.data_dir() / "save.ini"), read_file(sync_game.data_dir() / "save.ini"));
  std::vector<std::uint64_t> a, b;
  for (const Event* e : save_events(sync_game)) a.push_back(e->frame);
  for (const Event* e : save_events(bg)) b.push_back(e->frame);
  EXPECT_EQ(a, (std::vector<std::uint64_t>{0, 150}));
  EXPECT_EQ(b, a);
}

}  // namespace
}  // namespace virus
