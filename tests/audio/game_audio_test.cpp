// The game's sound rules against a recording engine (the offline sink keeps
// every one-shot it took): placed sounds, the bed list and rotation, the
// levels, take picking, the animals' calls and the guardian's strike.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "audio/game_audio.h"
#include "audio/game_sounds.h"
#include "core/tuning.h"
#include "creatures/creature_record.h"
#include "game/game_records.h"
#include "creatures/guardian.h"
#include "support/capture.h"
#include "world/cell_grid.h"

namespace fs = std::filesystem;

namespace {

// Puts an engine offline and ready, so playAt can be checked through its journal. The journal
// grows with each play until clearJournal, and plays() returns it by reference, so an index into
// it counts plays since the last clear.
struct Recorder {
  Recorder() {
    engine.initOffline(2);
    engine.markReady();
  }
  audio::Engine engine;
  const std::vector<audio::PlayRecord>& plays() const { return engine.journal(); }
};

// The samples only have to be non-empty, because playAt drops an empty sound. Tests that need
// several voices build one tone each and tell them apart by address, not by content.
audio::Sound tone() {
  audio::Sound s;
  s.samples.assign(480, 1000);
  return s;
}

TEST(PlayAt, DistancePanAndMuffle) {
  Recorder r;
  const audio::Sound s = tone();
  const audio::Listener ear{{0, 1.55f, 0}, 0.0f};  // facing -z, right is +x
  struct Case {
    glm::vec3 at;
    bool heard;
    float volume, pan, muffle;
  };
  // Volume is (1 - d/35) squared and muffle is 0.6 * d/35, so 17.5 m gives 0.5 * 0.5 = 0.25 and
  // 0.3. A source straight to one side pans to 0.8, but at 0.2 m the pan is 0 although the source
  // is on the right. The 35 m limit is exclusive, and a NAN position plays nothing.
  const std::vector<Case> cases = {
      {{17.5f, 1.55f, 0}, true, 0.25f, 0.8f, 0.3f},
      {{-17.5f, 1.55f, 0}, true, 0.25f, -0.8f, 0.3f},
      {{0, 1.55f, -17.5f}, true, 0.25f, 0.0f, 0.3f},
      {{34.9f, 1.55f, 0}, true, (0.1f / 35) * (0.1f / 35), 0.8f, 0.6f * 34.9f / 35},
      {{35.0f, 1.55f, 0}, false, 0, 0, 0},
      {{0.2f, 1.55f, 0}, true, (1 - 0.2f / 35) * (1 - 0.2f / 35), 0.0f, 0.6f * 0.2f / 35},
      {{NAN, 0, 0}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Without the clear, plays()[0] would still be the first case's record.
    r.engine.clearJournal();
    audio::playAt(r.engine, ear, nullptr, s, c.at, 1.0f, 1.1f);
    // An assertion rather than an expectation, since plays()[0] below would read past the end of
    // an empty journal.
    ASSERT_EQ(r.plays().size(), c.heard ? 1u : 0u) << c.at.x << " " << c.at.z;
    if (!c.heard) continue;
    const audio::PlayRecord& p = r.plays()[0];
    EXPECT_NEAR(p.volume, c.volume, 1e-6f) << c.at.x;
    EXPECT_NEAR(p.pan, c.pan, 1e-5f) << c.at.x;
    EXPECT_NEAR(p.muffle, c.muffle, 1e-5f) << c.at.x;
    EXPECT_FLOAT_EQ(p.pitch, 1.1f);
  }
  // A quarter turn to the left: +x is now in front, -z on the right.
  r.engine.clearJournal();
  // A source towards -z had pan 0 with yaw 0 and has pan 0.8 with a yaw of pi/2, so the side comes
  // from the listener's yaw as well as from the two positions.
  audio::playAt(r.engine, {{0, 1.55f, 0}, static_cast<float>(M_PI / 2)}, nullptr, s, {0, 1.55f, -10}, 1.0f, 1.0f);
  EXPECT_NEAR(r.plays().at(0).pan, 0.8f, 1e-5f);
  // An empty sound plays nothing.
  r.engine.clearJournal();
  audio::playAt(r.engine, ear, nullptr, audio::Sound{}, {1, 1.55f, 0}, 1.0f, 1.0f);
  EXPECT_TRUE(r.plays().empty());
}

TEST(PlayAt, RockOnTheLineOfSightMuffles) {
  Recorder r;
  const audio::Sound s = tone();
  game::CellGrid grid;
  // A wall of rock across x = 5 m (cells x = 10) around the listener's depth.
  for (int y = -40; y < -20; ++y) {
    // Cells are half a metre wide, so y from -40 to -21 covers -20 m to -10 m and z from -10 to 9
    // covers -5 m to 5 m, which encloses the sight line at y = -15, z = 0.25. The cell value packs
    // 2 in the low byte and 255 in the high byte.
    for (int z = -10; z < 10; ++z) grid.setCell({10, y, z}, static_cast<std::uint16_t>(2 | (255 << 8)));
  }
  const audio::Listener ear{{0, -15.0f, 0.25f}, 0.0f};
  audio::playAt(r.engine, ear, &grid, s, {17.5f, -15.0f, 0.25f}, 1.0f, 1.0f);
  // Distance alone would give 0.6 * 17.5 / 35 = 0.3, as the open-air check at the end of this test
  // shows for the same 17.5 m. The rock brings it up to 0.85.
  EXPECT_NEAR(r.plays().at(0).muffle, 0.85f, 1e-5f);
  // Rock within the last metre before the source is not tested, nor anything
  // for a source 1.2 m or closer.
  audio::playAt(r.engine, ear, &grid, s, {5.6f, -15.0f, 0.25f}, 1.0f, 1.0f);
  // The wall fills x = 5 to 5.5 m and the source is at 5.6 m, so all of it lies in the untested
  // last metre (4.6 to 5.6) and only the distance part, 0.096, is left. The journal is not cleared
  // in this test, so at(1) is the second play.
  EXPECT_NEAR(r.plays().at(1).muffle, 0.6f * 5.6f / 35, 1e-5f);
  // From 4.2 m to 5.2 m is exactly 1 m, under the 1.2 m limit, so the wall between them adds
  // nothing.
  const audio::Listener nearWall{{4.2f, -15.0f, 0.25f}, 0.0f};
  audio::playAt(r.engine, nearWall, &grid, s, {5.2f, -15.0f, 0.25f}, 1.0f, 1.0f);
  EXPECT_NEAR(r.plays().at(2).muffle, 0.6f * 1.0f / 35, 1e-5f);
  // Open air the other way.
  audio::playAt(r.engine, ear, &grid, s, {-17.5f, -15.0f, 0.25f}, 1.0f, 1.0f);
  EXPECT_NEAR(r.plays().at(3).muffle, 0.3f, 1e-5f);
}

// The process id in the name keeps test runs going on at the same time apart. Binary mode writes
// the "\r\n" in the text unchanged, and the temporary stream closes at the end of its statement,
// so the file is complete when the path is returned.
fs::path writeText(const std::string& name, const std::string& text) {
  const fs::path p = fs::temp_directory_path() / ("orvane_beds_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

TEST(BedList, LinesKeysAndNames) {
  // Each line tries one rule of the parser: '#' starts a comment anywhere, a line without '=' or
  // with an empty key is skipped, the first '=' splits (so "a=b=c" is "a" and "b=c"), trailing
  // spaces and '\r' are trimmed, and an empty name falls back to the key.
  const fs::path p = writeText("beds.txt",
                               "# comment line\n"
                               "wind.wav = MOUNTAIN WIND   \r\n"
                               "justafile.wav\n"
                               "\n"
                               "evening.wav =\n"
                               "  = no key\n"
                               "tabbed.wav\t= TABS # trailing comment\n"
                               "a=b=c\n"
                               "../escape.wav = OUT\n"
                               "sub/dir.wav = SUB\n"
                               "c:\\\\x.wav = DRIVE\n"
                               "..= DOTS\n");
  std::vector<std::pair<std::string, std::string>> beds;
  std::string said;
  {
    test_support::CaptureStream err(std::cerr);
    beds = audio::readBedList(p.string());
    said = err.text();
  }
  // The beds keep the order of the file. Keys that are not plain file names are left out of the
  // list and named on std::cerr instead.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"wind.wav", "MOUNTAIN WIND"}, {"evening.wav", "evening.wav"}, {"a", "b=c"}};
  EXPECT_EQ(beds, expected);
  // Trimming keeps tabs, so "tabbed.wav<tab>" is the key, and a control
  // character is no plain file name.
  for (const char* refused : {"'../escape.wav'", "'sub/dir.wav'", "'..'", "'tabbed.wav\t'", "'c:"}) {
    EXPECT_NE(said.find(refused), std::string::npos) << refused << " in: " << said;
  }
  EXPECT_TRUE(audio::readBedList("/no/such/beds.txt").empty());
  EXPECT_TRUE(audio::isPlainFileName("wind.wav"));
  EXPECT_FALSE(audio::isPlainFileName(""));
  // A newline stands for the control characters here. The tab left on the end of "tabbed.wav" is
  // refused by the same rule.
  EXPECT_FALSE(audio::isPlainFileName("a\nb"));
}

// The menus' choice of town ambience: a chosen bed or "in turn", said in the
// log; an index past the beds changes nothing and says nothing.
TEST(TownBedChoice, ChosenInTurnOrIgnored) {
  // The beds are pushed straight into the list, so the choice can be tested without a folder of
  // recordings or a sound engine.
  audio::GameSounds sounds;
  for (const char* name : {"WIND", "BELLS", "RAIN"}) {
    audio::Bed bed;
    bed.key = std::string(name) + ".wav";
    bed.name = name;
    sounds.townBeds().push_back(std::move(bed));
  }
  struct Case {
    int index;
    int choice;
    std::string said;
  };
  // The cases share one GameSounds and must run in this order, because an ignored index is checked
  // against the choice left before it: 5 and 3 both leave 1 standing. With three beds, 3 is the
  // first index past the end. Any negative index means "in turn" and is stored as -1, as -7 shows.
  const std::vector<Case> cases = {
      {1, 1, "town ambience: BELLS\n"},
      {5, 1, ""},
      {3, 1, ""},
      {-7, -1, "town ambience: in turn\n"},
      {0, 0, "town ambience: WIND\n"},
      {-1, -1, "town ambience: in turn\n"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so the text compared is what this one selection said and an
    // ignored index must leave it empty.
    test_support::CaptureStream out(std::cout);
    sounds.selectTownBed(c.index, false);
    EXPECT_EQ(out.text(), c.said) << c.index;
    EXPECT_EQ(sounds.townBedChoice(), c.choice) << c.index;
  }
  // Without a sound card nothing is loaded for the chosen bed.
  for (const audio::Bed& bed : sounds.townBeds()) EXPECT_FALSE(bed.loading()) << bed.name;
}

// A recording that can't be read is said once and never tried again.
TEST(TownBedChoice, AnUnreadableBedFailsOnce) {
  Recorder r;
  audio::Bed bed;
  bed.key = "missing.wav";
  const std::string path = "/no/such/folder/missing.wav";
  std::string said;
  {
    test_support::CaptureStream err(std::cerr);
    audio::beginBedLoad(bed, path);
    // True means that this call ended a load, here by failing. The bed is then marked failed, so
    // the second beginBedLoad starts nothing and the second finishBedLoad has nothing to end and
    // returns false.
    EXPECT_TRUE(audio::finishBedLoad(bed, r.engine, path, true));
    audio::beginBedLoad(bed, path);
    EXPECT_FALSE(audio::finishBedLoad(bed, r.engine, path, true));
    said = err.text();
  }
  // Comparing the whole text, rather than searching in it, is what proves that the message came
  // once and not for both attempts.
  EXPECT_EQ(said, "ambience: can't read " + path + "\n");
  EXPECT_TRUE(bed.failed);
  EXPECT_EQ(bed.loop, -1);
  EXPECT_EQ(r.engine.loopCount(), 0u);
}

// Simulates the rotation in steps of 0.1 s and reports who is loud when.
TEST(BedRotation, ThreeBedsOfSixtySecondsInTurn) {
  audio::BedRotation rot;
  const std::vector<float> lengths = {60, 60, 60};
  std::vector<float> w;
  std::vector<std::pair<float, int>> starts;
  float t = 0;
  // tick writes one weight per bed into w and returns the bed that starts to fade in during this
  // step, or -1. Only the starts are kept, each with its time.
  auto step = [&] {
    t += 0.1f;
    const int start = rot.tick(0.1f, lengths, w);
    if (start >= 0) starts.push_back({t, start});
  };
  while (t < 52.9f) step();
  // The crossfade takes 7 s, so a bed of 60 s starts to hand over at 60 - 7 = 53 s. Before that
  // the weights are exactly 1 and 0.
  EXPECT_EQ(w, (std::vector<float>{1, 0, 0}));  // bed 0 full for 53 s
  while (t < 56.45f) step();
  // 56.45 s is about halfway from 53 to 60. The weights follow cosine and sine, so both are near
  // 0.707 and their squares add up to 1, which keeps the loudness even through the change.
  EXPECT_NEAR(w[0], std::cos(0.25f * M_PI), 0.03f);  // mid-crossfade
  EXPECT_NEAR(w[1], std::sin(0.25f * M_PI), 0.03f);
  while (t < 60.5f) step();
  EXPECT_EQ(w, (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(rot.current, 1);
  while (t < 250.0f) step();
  // In 250 s the starts fall near 53, 106, 159 and 212 s. The assertion guards the indexing below.
  ASSERT_GE(starts.size(), 4u);
  EXPECT_EQ(starts[0].second, 1);
  EXPECT_NEAR(starts[0].first, 53.0f, 0.11f);
  EXPECT_EQ(starts[1].second, 2);
  // A bed's time counts from the start of its own fade-in, so the starts are 53 s apart and not
  // 60. The tolerances widen from start to start because each hand-over can overshoot by a step
  // and t gathers rounding error.
  EXPECT_NEAR(starts[1].first, 53.0f + 53.0f, 0.25f);  // 53 s after the crossfade began
  EXPECT_EQ(starts[2].second, 0);                      // bed 2 hands over to bed 0
  EXPECT_NEAR(starts[2].first, 159.0f, 0.4f);
}

TEST(BedRotation, OneBedChoicesAndShortBeds) {
  std::vector<float> w;
  audio::BedRotation one;
  // 2000 steps are 200 s, ten times the bed's length, and yet a single bed never starts a fade
  // into itself. A negative crossfade means that none is running.
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(one.tick(0.1f, {20}, w), -1);
  EXPECT_EQ(w, std::vector<float>{1});
  EXPECT_LT(one.crossfade, 0.0f);
  // A chosen bed is full and the rotation keeps its place.
  audio::BedRotation chosen;
  chosen.choice = 1;
  for (int i = 0; i < 1000; ++i) chosen.tick(0.1f, {60, 60, 60}, w);
  EXPECT_EQ(w, (std::vector<float>{0, 1, 0}));
  // The 100 s played under a choice do not count towards the turn, so going back to the rotation
  // does not set off a hand-over at once.
  EXPECT_EQ(chosen.timeOnBed, 0.0f);
  // A failed or unloaded bed (length 0) hands over as soon as its fade-in ends.
  audio::BedRotation fast;
  fast.current = 1;
  fast.timeOnBed = 7.0f;
  // Bed 1 has length 0 and its 7 s of fade-in are over, so the next tick hands over to (1 + 1) % 2
  // = 0.
  EXPECT_EQ(fast.tick(0.1f, {60, 0}, w), 0);
  // No beds: nothing.
  audio::BedRotation none;
  EXPECT_EQ(none.tick(0.1f, {}, w), -1);
  // w still held the two weights of the rotation before, so this also checks that tick empties it.
  EXPECT_TRUE(w.empty());
}

TEST(AmbienceLevels, TownCaveAndMenus) {
  struct Case {
    bool inWorld;
    float y, bed, drone;
  };
  // The switch from bed to drone lies between 1.9 and 2.1 m below ground. In the menus the bed
  // plays at half its level, 0.15, and the drone is silent whatever the height, since y means
  // nothing outside the world.
  for (const Case& c : std::vector<Case>{{true, 0.0f, 0.3f, 0.0f}, {true, -1.9f, 0.3f, 0.0f}, {true, -2.1f, 0.0f, 0.6f},
                                         {false, -50.0f, 0.15f, 0.0f}, {false, 0.0f, 0.15f, 0.0f}}) {
    const audio::AmbienceLevels l = audio::ambienceLevels(c.inWorld, c.y, 0.3f, 0.6f);
    EXPECT_FLOAT_EQ(l.bed, c.bed) << c.inWorld << " " << c.y;
    EXPECT_FLOAT_EQ(l.drone, c.drone) << c.inWorld << " " << c.y;
  }
  // Underground, an input of 1 gives 0.6 and an input of 5 is held at full volume. Above ground,
  // or when the input is NAN, there is no rumble.
  EXPECT_FLOAT_EQ(audio::rumbleLevel(true, -10.0f, 1.0f), 0.6f);
  EXPECT_FLOAT_EQ(audio::rumbleLevel(true, -10.0f, 5.0f), 1.0f);
  EXPECT_FLOAT_EQ(audio::rumbleLevel(true, 0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(audio::rumbleLevel(true, -10.0f, NAN), 0.0f);
}

// Going underground the beds glide out and the drone in, 78 % after a second.
TEST(AmbienceLevels, LoopsGlideAfterTheLevels) {
  Recorder r;
  const audio::Sound s = tone();
  const int bed = r.engine.startLoop(s), drone = r.engine.startLoop(s);
  r.engine.setLoopVolume(bed, 0.3f);
  // Ten seconds at rate 1.5 leave a gap of exp(-15), about 3e-7 of the way, so the bed is
  // practically at 0.3 before the levels change.
  for (int i = 0; i < 100; ++i) r.engine.updateLoops(0.1f, 1.5f);
  const audio::AmbienceLevels cave = audio::ambienceLevels(true, -20.0f, 0.3f, 0.6f);
  r.engine.setLoopVolume(bed, cave.bed);
  r.engine.setLoopVolume(drone, cave.drone);
  for (int i = 0; i < 10; ++i) r.engine.updateLoops(0.1f, 1.5f);
  // Ten steps that each keep exp(-0.15) of the gap multiply to exp(-1.5) = 0.223, so the drone is
  // at 0.6 * 0.777 = 0.466 and the bed at 0.3 * 0.223 = 0.067. The exponential makes the result
  // depend on the elapsed time and not on the number of frames.
  EXPECT_NEAR(r.engine.loop(drone).current, 0.6f * (1 - std::exp(-1.5f)), 1e-4f);
  EXPECT_NEAR(r.engine.loop(bed).current, 0.3f * std::exp(-1.5f), 1e-3f);
}

TEST(TakePicker, NeverTheSameTakeTwiceInARow) {
  audio::TakeList two(2), three(3);
  two[0].samples = {1};
  two[1].samples = {2};
  for (int i = 0; i < 3; ++i) three[i].samples = {static_cast<std::int16_t>(10 + i)};
  audio::TakePicker picker;
  // With two takes, never repeating means strict alternation.
  const audio::Sound* last = &picker.pick(two);
  for (int i = 0; i < 20; ++i) {
    const audio::Sound* now = &picker.pick(two);
    EXPECT_NE(now, last);
    last = now;
  }
  std::array<int, 3> seen{};
  last = nullptr;
  for (int i = 0; i < 3000; ++i) {
    const audio::Sound& now = picker.pick(three);
    EXPECT_NE(&now, last);
    last = &now;
    ++seen[now.samples[0] - 10];
  }
  // An even spread would be 1000 each. The picker runs a fixed sequence from a fixed start, so the
  // counts are the same on every run and the margin cannot fail by chance.
  for (int n : seen) EXPECT_GT(n, 800);
  EXPECT_TRUE(picker.pick(audio::TakeList{}).samples.empty());
  audio::TakeList one(1);
  one[0].samples = {5};
  // A single take is the exception to the rule: it is returned again, as there is nothing else to
  // play.
  EXPECT_EQ(&picker.pick(one), &one[0]);
  // The picker's own sequence: state 0 steps to 1013904223.
  audio::TakePicker fresh;
  fresh.pick(three);
  EXPECT_EQ(fresh.state, 1013904223u);
  // The next take is the last one plus 1 plus a number below n - 1, modulo n, an offset that can
  // never lead back to the last take. Here 1013904223 >> 16 is 15470, which is even, so take (0 +
  // 1 + 0) % 3 = 1 is picked.
  EXPECT_EQ(fresh.last, (0u + 1u + ((1013904223u >> 16) % 2u)) % 3u);
}

// The voices point at this object's own sounds and place captures this, so a fixture must stay
// where it was built and not be copied. The sounds are declared before voices, which takes their
// addresses. Heard calls pile up over all ticks.
struct CallFixture {
  audio::Sound hum = tone(), gAlarm = tone(), aAlarm = tone(), grunt = tone();
  audio::CallVoices voices{&hum, &gAlarm, &aAlarm, &grunt};
  audio::CallMemory memory;
  tuning::Table tuning;
  struct Heard {
    const audio::Sound* sound;
    glm::vec3 at;
    float volume, pitch;
  };
  std::vector<Heard> heard;
  audio::PlaceFn place = [this](const audio::Sound& s, const glm::vec3& at, float v, float p) {
    heard.push_back({&s, at, v, p});
  };
  void tick(const std::vector<game::Creature>& animals, float dt, double now, int frame = 1,
            glm::vec3 listener = glm::vec3(0.0f)) {
    audio::creatureCalls(memory, &animals, listener, frame, now, dt, tuning, voices, place);
  }
};

game::Creature animal(int id, game::Species species, game::CreatureState state, glm::vec3 at, float gait = 0.0f,
                      int group = 0) {
  game::Creature c;
  c.id = id;
  c.species = static_cast<std::uint8_t>(species);
  c.state = static_cast<std::uint8_t>(state);
  c.shownPosition = at;
  c.gait = gait;
  c.traderId = group;  // a wild animal's herd
  return c;
}

TEST(CreatureCalls, VoicesPlacesAndTimers) {
  CallFixture f;
  std::vector<game::Creature> animals = {
      animal(3, game::Species::Alpaca, game::CreatureState::Roaming, {5, 0, 0}),
      animal(10, game::Species::Alpaca, game::CreatureState::Penned, {0, 0, 5}),
      animal(4, game::Species::Guanaco, game::CreatureState::Roaming, {3, 0, 3}),
      animal(5, game::Species::Guanaco, game::CreatureState::Wild, {2, 0, 2}),
      animal(6, game::Species::Alpaca, game::CreatureState::Roaming, {30, 0, 0}),
  };
  // With a dt of 0 this tick only gives each animal its timer, so the start range can be checked
  // before any time has run off.
  f.tick(animals, 0.0f, 1.0);
  EXPECT_TRUE(f.heard.empty());
  // The first call comes 4 to 34 s after an animal is first seen.
  for (const auto& [id, entry] : f.memory.creatures) {
    EXPECT_GE(entry.timer, 4.0f) << id;
    EXPECT_LT(entry.timer, 34.0f) << id;
  }
  // 350 steps of 0.1 s are 35 s, longer than the longest first wait of 34 s, so an animal in range
  // must call at least once however its timer began.
  for (int i = 0; i < 350; ++i) f.tick(animals, 0.1f, 1.0 + 0.1 * i);
  int hums3 = 0, hums10 = 0, grunts = 0, far = 0, wild = 0;
  for (const auto& h : f.heard) {
    // The callback gets no id, so each caller is recognised by a coordinate that only it has.
    if (h.at.x == 5.0f) {
      ++hums3;
      EXPECT_EQ(h.sound, &f.hum);
      EXPECT_FLOAT_EQ(h.volume, 0.35f);
      EXPECT_FLOAT_EQ(h.at.y, 0.9f + 0.5f);  // body height + 0.5 m
      // The pitch is 0.9 + (id mod 7) * 0.2 / 6, from 0.9 to 1.1 and fixed for each animal. Id 3
      // gives 1.0.
      EXPECT_FLOAT_EQ(h.pitch, 0.9f + 3 * 0.2f / 6);
    } else if (h.at.z == 5.0f) {
      ++hums10;
      EXPECT_FLOAT_EQ(h.pitch, 0.9f + 3 * 0.2f / 6);  // 10 mod 7 = 3 mod 7
    } else if (h.at.x == 3.0f) {
      ++grunts;
      EXPECT_EQ(h.sound, &f.grunt);
      EXPECT_FLOAT_EQ(h.volume, 0.3f);
      EXPECT_FLOAT_EQ(h.at.y, 1.1f + 0.5f);
    } else if (h.at.x == 30.0f) {
      ++far;
    } else {
      ++wild;
    }
  }
  EXPECT_GE(hums3, 1);
  EXPECT_GE(hums10, 1);
  EXPECT_GE(grunts, 1);
  EXPECT_EQ(far, 0);   // 30 m: beyond 25 m nothing is said
  EXPECT_EQ(wild, 0);  // wild guanacos stay silent
  // Gone animals are forgotten.
  animals.pop_back();
  f.tick(animals, 0.1f, 100.0);
  EXPECT_EQ(f.memory.creatures.count(6), 0u);
}

TEST(CreatureCalls, AHerdThatBoltsAlarmsOnceInSixSeconds) {
  CallFixture f;
  std::vector<game::Creature> herd = {
      animal(1, game::Species::Guanaco, game::CreatureState::Wild, {10, 0, 0}, 0.0f, 7),
      animal(2, game::Species::Guanaco, game::CreatureState::Wild, {12, 0, 0}, 0.0f, 7),
      animal(3, game::Species::Guanaco, game::CreatureState::Wild, {70, 0, 0}, 0.0f, 9),
  };
  // A calm tick first, because the alarm answers the change from calm to running and needs an
  // earlier gait to compare with.
  f.tick(herd, 0.1f, 10.0);
  for (auto& a : herd) a.gait = 8.0f;  // broken into a run (above half of 9 m/s)
  f.tick(herd, 0.1f, 10.1);
  ASSERT_EQ(f.heard.size(), 1u);  // one alarm for herd 7, none from 70 m
  EXPECT_EQ(f.heard[0].sound, &f.gAlarm);
  EXPECT_FLOAT_EQ(f.heard[0].volume, 0.75f);
  // An alarm also puts off the animal's ordinary call, by at least 8 s. The 0.1 allows for this
  // tick's dt having been taken off already.
  EXPECT_GE(f.memory.creatures[1].timer, 8.0f - 0.1f);
  EXPECT_LT(f.memory.creatures[3].timer, 34.0f);
  const float farTimer = f.memory.creatures[3].timer;
  // Calm again and bolting again within 6 s: no second alarm.
  for (auto& a : herd) a.gait = 0.0f;
  f.tick(herd, 0.1f, 12.0);
  for (auto& a : herd) a.gait = 8.0f;
  // 14.0 is 3.9 s after the alarm at 10.1. The calm tick at 12.0 makes this a real second bolt, so
  // only the 6 s limit can be what silences it.
  f.tick(herd, 0.1f, 14.0);
  EXPECT_EQ(f.heard.size(), 1u);
  // After 6 s it alarms again.
  for (auto& a : herd) a.gait = 0.0f;
  f.tick(herd, 0.1f, 16.2);
  for (auto& a : herd) a.gait = 8.0f;
  // 16.3 is 6.2 s after the first alarm, so the limit has passed.
  f.tick(herd, 0.1f, 16.3);
  EXPECT_EQ(f.heard.size(), 2u);
  // The far herd's timer only ran down; it was never pushed to 8 s.
  EXPECT_LT(f.memory.creatures[3].timer, farTimer);
}

TEST(CreatureCalls, NothingIsHeardFromTheCave) {
  CallFixture f;
  std::vector<game::Creature> animals = {animal(3, game::Species::Alpaca, game::CreatureState::Roaming, {5, -20, 0})};
  f.tick(animals, 0.1f, 1.0);
  EXPECT_EQ(f.memory.creatures.size(), 1u);
  // 100 s would run out any timer, yet a listener underground hears nothing, and the memory is
  // emptied as well, so the animals count as newly seen on the way back up.
  f.tick(animals, 100.0f, 2.0, 2, {0, -20, 0});
  EXPECT_TRUE(f.memory.creatures.empty());
  EXPECT_TRUE(f.heard.empty());
  audio::creatureCalls(f.memory, nullptr, {0, 0, 0}, 1, 1.0, 0.1f, f.tuning, f.voices, f.place);
  EXPECT_TRUE(f.memory.creatures.empty());
}

TEST(GuardianThud, OnceOnTheFirstFrameOfAStrikeWithinForty) {
  Recorder r;
  const audio::Sound thud = tone();
  audio::GuardianThud g;
  game::Guardian guardian;
  guardian.position = {0, -60, 20};
  const glm::vec3 ear(0, -60, 0);
  // State 3 is the strike. The thud comes on the change into it, so the second tick with the same
  // state adds no play.
  guardian.state = 3;
  g.tick(r.engine, &guardian, ear, thud);
  g.tick(r.engine, &guardian, ear, thud);
  ASSERT_EQ(r.plays().size(), 1u);
  EXPECT_FLOAT_EQ(r.plays()[0].volume, 0.7f);
  EXPECT_FLOAT_EQ(r.plays()[0].muffle, 0.5f);
  EXPECT_FLOAT_EQ(r.plays()[0].pan, 0.0f);
  // A frame without a guardian keeps the flag: no new strike is heard after it.
  g.tick(r.engine, nullptr, ear, thud);
  g.tick(r.engine, &guardian, ear, thud);
  EXPECT_EQ(r.plays().size(), 1u);
  guardian.state = 1;
  // A tick in another state clears the flag, so the strike below counts as a new one and its
  // silence is due to the 45 m alone.
  g.tick(r.engine, &guardian, ear, thud);
  guardian.position = {0, -60, 45};
  guardian.state = 3;
  g.tick(r.engine, &guardian, ear, thud);  // too far, but the strike is remembered
  EXPECT_EQ(r.plays().size(), 1u);
  EXPECT_TRUE(g.wasStriking);
}

}  // namespace

namespace {

// Keeps the sound's address and not a copy, so the tests can compare which voice was played. The
// sounds must outlive the list.
struct Placed {
  const audio::Sound* sound;
  glm::vec3 at;
  float volume, pitch;
};

TEST(BlowSounds, TheBlowThenTheVoiceOfWhatWasStruck) {
  audio::Sound clank = tone(), gHurt = tone(), aHurt = tone(), person = tone();
  const audio::BlowVoices voices{&clank, &gHurt, &aHurt, &person};
  std::vector<Placed> heard;
  const audio::PlaceFn place = [&](const audio::Sound& s, const glm::vec3& at, float v, float p) {
    heard.push_back({&s, at, v, p});
  };
  std::vector<game::Creature> animals = {animal(4, game::Species::Alpaca, game::CreatureState::Roaming, {}),
                                         animal(5, game::Species::Guanaco, game::CreatureState::Wild, {})};
  auto blow = [](std::uint32_t type, std::uint32_t id, bool down) {
    game::Blow b;
    b.targetType = type;
    b.targetId = id;
    b.flag = down;
    b.position = {1, 2, 3};
    return b;
  };
  struct Case {
    game::Blow b;
    const audio::Sound* voice;
    float volume, pitch;
  };
  // Type 0 looks the id up among the animals, while types 1 and 2 give the person's voice whatever
  // the id: blow(1, 4) is a person although animal 4 is an alpaca. A blow that brings the target
  // down lowers the pitch, and for an animal it also raises the volume from 0.7 to 0.9.
  const std::vector<Case> cases = {
      {blow(0, 4, false), &aHurt, 0.7f, 1.05f}, {blow(0, 4, true), &aHurt, 0.9f, 0.8f},
      {blow(0, 5, false), &gHurt, 0.7f, 1.05f}, {blow(0, 99, false), &gHurt, 0.7f, 1.05f},  // gone: a guanaco
      {blow(1, 4, false), &person, 0.8f, 0.85f}, {blow(2, 0, true), &person, 0.8f, 0.7f},
  };
  for (const Case& c : cases) {
    heard.clear();
    audio::blowSounds({c.b}, animals, voices, place);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].sound, &clank);
    EXPECT_FLOAT_EQ(heard[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(heard[0].pitch, 0.55f);
    EXPECT_EQ(heard[1].sound, c.voice);
    EXPECT_FLOAT_EQ(heard[1].volume, c.volume);
    EXPECT_FLOAT_EQ(heard[1].pitch, c.pitch);
    EXPECT_EQ(heard[1].at, glm::vec3(1, 2, 3));
  }
}

TEST(CueSounds, EachNamedCueOnceAFrameAtTheEar) {
  audio::Sound crunch = tone(), knock = tone(), swish = tone(), thud = tone();
  // The knock serves both the pick-up and, in the last place, the doors, so those cues differ only
  // in pitch: 1.0, 1.2 for opening and 0.85 for closing.
  const audio::CueVoices voices{&crunch, &knock, &swish, &thud, &knock};
  const glm::vec3 ear{4, -20, 1};
  std::vector<Placed> heard;
  const audio::PlaceFn place = [&](const audio::Sound& s, const glm::vec3& at, float v, float p) {
    heard.push_back({&s, at, v, p});
  };
  struct Play {
    const audio::Sound* sound;
    float pitch;
  };
  struct Case {
    const char* what;
    std::vector<const char*> cues;
    std::vector<Play> plays;
  };
  // Sounds come in the order in which their cues first appear, and a repeat within the call is
  // dropped. Opening and closing count as different cues although they share a sound. Names must
  // match exactly, so "DUG" is silent, and a null name is skipped.
  const std::vector<Case> cases = {
      {"a dug cell, a felled tree or a cut tussock", {"dug"}, {{&crunch, 1.0f}}},
      {"a pick-up", {"pickup"}, {{&knock, 1.0f}}},
      {"a rope", {"rope"}, {{&swish, 1.0f}}},
      {"a support", {"support"}, {{&thud, 1.0f}}},
      {"a door opening", {"door_open"}, {{&knock, 1.2f}}},
      {"a door closing", {"door_close"}, {{&knock, 0.85f}}},
      {"a collapse's thousand cells, once", std::vector<const char*>(1000, "dug"), {{&crunch, 1.0f}}},
      {"a door opened and shut in one frame: both",
       {"door_open", "dug", "door_close", "door_open"},
       {{&knock, 1.2f}, {&crunch, 1.0f}, {&knock, 0.85f}}},
      {"names without a sound", {"door", "", "DUG", nullptr}, {}},
  };
  for (const Case& c : cases) {
    heard.clear();
    audio::cueSounds(c.cues, voices, ear, place);
    ASSERT_EQ(heard.size(), c.plays.size()) << c.what;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].sound, c.plays[i].sound) << c.what << " #" << i;
      EXPECT_FLOAT_EQ(heard[i].pitch, c.plays[i].pitch) << c.what << " #" << i;
      EXPECT_FLOAT_EQ(heard[i].volume, 0.5f) << c.what;
      EXPECT_EQ(heard[i].at, ear) << c.what;
    }
  }
  // A door sound that was never built plays nothing; the other cues still do.
  heard.clear();
  audio::cueSounds({"door_open", "rope"}, audio::CueVoices{&crunch, &knock, &swish, &thud, nullptr}, ear, place);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].sound, &swish);
}

TEST(BellStrokes, RingsAreStrokesHalfASecondApart) {
  const audio::Sound bell = tone();
  std::vector<Placed> heard;
  const audio::PlaceFn place = [&](const audio::Sound& s, const glm::vec3& at, float v, float p) {
    heard.push_back({&s, at, v, p});
  };
  audio::BellStrokes strokes;
  // ring only queues the strokes, the first one due at the given time. tick plays those that have
  // come due, so nothing sounds before it is called.
  strokes.ring({3.2f, -11.7f, -3.2f}, 3, 10.0);
  strokes.ring({1.6f, 6.6f, -2.4f}, 1, 10.0);
  strokes.tick(10.0, bell, place);
  // Two bells were rung at 10.0, and the first stroke of each is due at once.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_FLOAT_EQ(heard[0].volume, 0.9f);
  EXPECT_FLOAT_EQ(heard[0].pitch, 1.0f);
  strokes.tick(10.5, bell, place);
  EXPECT_EQ(heard.size(), 2u);
  // The second of the three strokes is not yet due at 10.5 but is at 10.56. The third has come by
  // 11.2, which makes 3 + 1 = 4 in all and leaves the queue empty.
  strokes.tick(10.56, bell, place);
  EXPECT_EQ(heard.size(), 3u);
  strokes.tick(11.2, bell, place);
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_TRUE(strokes.pending.empty());
  // A count of zero or less queues nothing.
  strokes.ring({0, 0, 0}, 0, 12.0);
  strokes.ring({0, 0, 0}, -3, 12.0);
  EXPECT_TRUE(strokes.pending.empty());
}

}  // namespace
