#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <QAudioDevice>
#include <QFrame>
#include <QLabel>
#include <QMediaDevices>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/automation/automation_object.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/control_container.h"

namespace shengxia::platform {
namespace {

namespace ids = audio_control;
using call_kind::kMethod;
using call_kind::kPropertyGet;
using call_kind::kPropertyPut;

// Keeps every event it receives, arguments as given (reversed).
class RecordingSink final : public EventSink {
 public:
  struct Event {
    std::int32_t id;
    std::vector<Variant> arguments;
  };

  Status OnEvent(std::int32_t dispatch_id, const std::vector<Variant>& arguments,
                 Variant*) override {
    events.push_back({dispatch_id, arguments});
    return Status::kOk;
  }
  int Count(std::int32_t id) const {
    int count = 0;
    for (const Event& event : events) count += event.id == id ? 1 : 0;
    return count;
  }

  std::vector<Event> events;
};

// Writes `seconds` of a 440 Hz sine as a 16-bit mono PCM WAV file.
bool WriteSineWav(const std::filesystem::path& path, double seconds) {
  constexpr std::uint32_t kRate = 8000;
  const auto samples = static_cast<std::uint32_t>(seconds * kRate);
  const std::uint32_t data_bytes = samples * 2;
  std::ofstream out(path, std::ios::binary);
  const auto put32 = [&out](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>(value >> shift));
  };
  const auto put16 = [&out](std::uint16_t value) {
    out.put(static_cast<char>(value));
    out.put(static_cast<char>(value >> 8));
  };
  out.write("RIFF", 4);
  put32(36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(16);          // format chunk size
  put16(1);           // PCM
  put16(1);           // mono
  put32(kRate);       // sample rate
  put32(kRate * 2);   // byte rate
  put16(2);           // block align
  put16(16);          // bits per sample
  out.write("data", 4);
  put32(data_bytes);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double phase = 2 * std::numbers::pi * 440.0 * i / kRate;
    put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(8000 * std::sin(phase)))));
  }
  return static_cast<bool>(out);
}

class MediaControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(400, 80);
    std::optional<HostedControl> hosted =
        ControlContainer::Create(ids::kClassId, &parent_, QRect(5, 6, 300, 40));
    ASSERT_TRUE(hosted.has_value());
    widget_ = hosted->widget;
    control_ = hosted->object;
  }

  Variant Get(const ComRef<AutomationObject>& object, std::int32_t id) {
    Variant result;
    EXPECT_EQ(object->Invoke(id, kPropertyGet, {}, &result), Status::kOk) << "member " << id;
    return result;
  }
  ComRef<AutomationObject> SubObject(std::int32_t id) {
    return Get(control_, id).AsObject().value_or(ComRef<AutomationObject>());
  }

  QWidget parent_;
  QWidget* widget_ = nullptr;
  ComRef<AutomationObject> control_;
};

TEST(ControlContainerTest, CreatesOnlyTheRegisteredControl) {
  const struct {
    const char* name;
    std::u16string_view class_id;
    bool with_parent;
    bool created;
  } cases[] = {
      {"registered id", ids::kClassId, true, true},
      {"id in other case", u"{6bf52a52-394a-11D3-b153-00c04f79faa6}", true, true},
      {"unknown id", u"{00000000-0000-0000-0000-000000000000}", true, false},
      {"empty id", u"", true, false},
      {"id without braces", u"6BF52A52-394A-11d3-B153-00C04F79FAA6", true, false},
      {"no parent", ids::kClassId, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    const std::optional<HostedControl> hosted =
        ControlContainer::Create(c.class_id, c.with_parent ? &parent : nullptr, QRect(1, 2, 200, 30));
    EXPECT_EQ(hosted.has_value(), c.created);
    // No widget is left behind when nothing was created.
    EXPECT_EQ(parent.findChildren<QWidget*>().isEmpty(), !c.created);
    if (!hosted) continue;
    EXPECT_EQ(hosted->widget->parentWidget(), &parent);
    EXPECT_EQ(hosted->widget->geometry(), QRect(1, 2, 200, 30));
    EXPECT_TRUE(hosted->object);
    EXPECT_NE(hosted->widget->findChild<QToolButton*>("play_pause"), nullptr);
    EXPECT_NE(hosted->widget->findChild<QSlider*>("position"), nullptr);
    EXPECT_NE(hosted->widget->findChild<QLabel*>("time"), nullptr);
  }
}

TEST_F(MediaControlTest, MembersAnswerByIdAndByName) {
  ASSERT_EQ(control_->Invoke(ids::member::kUrl, kPropertyPut, {Variant(u"/no/such/file.wav")},
                             nullptr),
            Status::kOk);
  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  const ComRef<AutomationObject> settings = SubObject(ids::member::kSettings);
  const ComRef<AutomationObject> media = SubObject(ids::member::kCurrentMedia);
  ASSERT_TRUE(controls && settings && media);

  // Writes first (by name), then every read by id and by name must agree.
  ASSERT_EQ(settings->InvokeByName(u"volume", kPropertyPut, {Variant(std::int32_t{35})}, nullptr),
            Status::kOk);
  ASSERT_EQ(settings->InvokeByName(u"Mute", kPropertyPut, {Variant(true)}, nullptr), Status::kOk);

  const struct {
    const char* object;
    const ComRef<AutomationObject>& target;
    std::u16string_view name;
    std::int32_t id;
    std::u16string text;  // the result as text
  } cases[] = {
      {"control", control_, u"URL", ids::member::kUrl, u"/no/such/file.wav"},
      {"control", control_, u"url", ids::member::kUrl, u"/no/such/file.wav"},
      {"settings", settings, u"volume", ids::settings_member::kVolume, u"35"},
      {"settings", settings, u"mute", ids::settings_member::kMute, u"true"},
      {"media", media, u"sourceURL", ids::media_member::kSourceUrl, u"/no/such/file.wav"},
      {"media", media, u"durationString", ids::media_member::kDurationString, u"00:00"},
      {"controls", controls, u"currentPositionString",
       ids::controls_member::kCurrentPositionString, u"00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " member " + std::to_string(c.id));
    EXPECT_EQ(c.target->MemberId(c.name), c.id);
    Variant by_id;
    Variant by_name;
    ASSERT_EQ(c.target->Invoke(c.id, kPropertyGet, {}, &by_id), Status::kOk);
    ASSERT_EQ(c.target->InvokeByName(c.name, kPropertyGet | kMethod, {}, &by_name), Status::kOk);
    EXPECT_EQ(by_id.AsText(), c.text);
    EXPECT_EQ(by_name.AsText(), c.text);
  }
  EXPECT_EQ(Get(control_, ids::member::kOpenState).type(), VariantType::kInt32);
  EXPECT_EQ(Get(control_, ids::member::kPlayState).type(), VariantType::kInt32);
  EXPECT_EQ(Get(media, ids::media_member::kDuration).type(), VariantType::kDouble);
}

TEST_F(MediaControlTest, VolumeIsKeptWithinItsRange) {
  const ComRef<AutomationObject> settings = SubObject(ids::member::kSettings);
  const struct {
    Variant written;
    std::int32_t read;
  } cases[] = {
      {Variant(std::int32_t{0}), 0},   {Variant(std::int32_t{100}), 100},
      {Variant(std::int32_t{150}), 100}, {Variant(std::int32_t{-4}), 0},
      {Variant(42.4), 42},             {Variant(u"77"), 77},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(settings->Invoke(ids::settings_member::kVolume, kPropertyPut, {c.written}, nullptr),
              Status::kOk);
    EXPECT_EQ(Get(settings, ids::settings_member::kVolume).AsInt32(), c.read);
  }
}

TEST_F(MediaControlTest, WrongCallsAnswerWithTheirStatus) {
  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  const ComRef<AutomationObject> settings = SubObject(ids::member::kSettings);
  const ComRef<AutomationObject> media = SubObject(ids::member::kCurrentMedia);
  const struct {
    const char* name;
    const ComRef<AutomationObject>& target;
    std::int32_t id;
    int kind;
    std::vector<Variant> arguments;
    Status status;
  } cases[] = {
      {"unknown id", control_, 9999, kPropertyGet, {}, Status::kMemberNotFound},
      {"sub-object id on the control", control_, ids::controls_member::kPlay, kMethod, {},
       Status::kMemberNotFound},
      {"write to a read-only property", control_, ids::member::kPlayState, kPropertyPut,
       {Variant(std::int32_t{3})}, Status::kMemberNotFound},
      {"property called as method only", control_, ids::member::kOpenState, kMethod, {},
       Status::kMemberNotFound},
      {"method read as property", controls, ids::controls_member::kPlay, kPropertyGet, {},
       Status::kMemberNotFound},
      {"write to duration", media, ids::media_member::kDuration, kPropertyPut, {Variant(1.0)},
       Status::kMemberNotFound},
      {"read with an argument", control_, ids::member::kUrl, kPropertyGet,
       {Variant(std::int32_t{1})}, Status::kBadArgumentCount},
      {"write without a value", control_, ids::member::kUrl, kPropertyPut, {},
       Status::kBadArgumentCount},
      {"method with an argument", controls, ids::controls_member::kStop, kMethod,
       {Variant(true)}, Status::kBadArgumentCount},
      {"object as URL", control_, ids::member::kUrl, kPropertyPut, {Variant(media)},
       Status::kTypeMismatch},
      {"word as volume", settings, ids::settings_member::kVolume, kPropertyPut, {Variant(u"loud")},
       Status::kTypeMismatch},
      {"word as position", controls, ids::controls_member::kCurrentPosition, kPropertyPut,
       {Variant(u"later")}, Status::kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Variant result(u"untouched");
    EXPECT_EQ(c.target->Invoke(c.id, c.kind, c.arguments, &result), c.status);
    EXPECT_EQ(result.AsText(), u"untouched");
  }
  EXPECT_EQ(control_->MemberId(u"noSuchMember"), std::nullopt);
  EXPECT_EQ(control_->InvokeByName(u"noSuchMember", kMethod, {}, nullptr), Status::kMemberNotFound);
}

TEST_F(MediaControlTest, EventsReachAdvisedSinksOnly) {
  const std::vector<EventMember> events = control_->EventInterface();
  std::vector<std::int32_t> event_ids;
  for (const EventMember& event : events) event_ids.push_back(event.dispatch_id);
  EXPECT_EQ(event_ids, (std::vector<std::int32_t>{ids::event::kOpenStateChange,
                                                  ids::event::kPlayStateChange,
                                                  ids::event::kPositionChange,
                                                  ids::event::kMediaError}));
  // Sub-objects fire nothing.
  EXPECT_TRUE(SubObject(ids::member::kControls)->EventInterface().empty());

  RecordingSink sink;
  RecordingSink other;
  const std::uint32_t cookie = control_->Advise(&sink);
  ASSERT_NE(cookie, 0u);
  const std::uint32_t other_cookie = control_->Advise(&other);

  // Loading a file changes the open state at once; a seek fires a position
  // change with (old, new) delivered reversed.
  ASSERT_EQ(control_->Invoke(ids::member::kUrl, kPropertyPut, {Variant(u"/no/such/file.wav")},
                             nullptr),
            Status::kOk);
  ASSERT_FALSE(sink.events.empty());
  EXPECT_EQ(sink.events.front().id, ids::event::kOpenStateChange);
  EXPECT_EQ(sink.events.front().arguments.front().AsInt32(), ids::open_state::kMediaChanging);

  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  ASSERT_EQ(controls->Invoke(ids::controls_member::kCurrentPosition, kPropertyPut,
                             {Variant(1.5)}, nullptr),
            Status::kOk);
  ASSERT_EQ(sink.Count(ids::event::kPositionChange), 1);
  const RecordingSink::Event& seek = sink.events.back();
  ASSERT_EQ(seek.arguments.size(), 2u);
  EXPECT_EQ(seek.arguments[0].AsDouble(), 1.5);  // new position
  EXPECT_EQ(seek.arguments[1].AsDouble(), 0.0);  // old position

  EXPECT_TRUE(control_->Unadvise(cookie));
  EXPECT_FALSE(control_->Unadvise(cookie));
  const std::size_t seen = sink.events.size();
  const std::size_t other_seen = other.events.size();
  ASSERT_EQ(control_->Invoke(ids::member::kClose, kMethod, {}, nullptr), Status::kOk);
  EXPECT_EQ(sink.events.size(), seen);
  EXPECT_GT(other.events.size(), other_seen);
  EXPECT_EQ(Get(control_, ids::member::kOpenState).AsInt32(), ids::open_state::kNoMedia);
  control_->Unadvise(other_cookie);
}

TEST_F(MediaControlTest, AFileThatDoesNotExistReportsAMediaError) {
  RecordingSink sink;
  const std::uint32_t cookie = control_->Advise(&sink);
  const QTemporaryDir folder;
  const QString missing = folder.filePath(QStringLiteral("missing.wav"));
  ASSERT_EQ(control_->Invoke(ids::member::kUrl, kPropertyPut,
                             {Variant(missing.toStdU16String())}, nullptr),
            Status::kOk);
  // Playing either fails to open the file or finds no audio output; both
  // are errors, never playback.
  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  ASSERT_EQ(controls->Invoke(ids::controls_member::kPlay, kMethod, {}, nullptr), Status::kOk);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink.Count(ids::event::kMediaError) > 0; }, 10000));
  EXPECT_NE(Get(control_, ids::member::kPlayState).AsInt32(), ids::play_state::kPlaying);
  const RecordingSink::Event* error = nullptr;
  for (const auto& event : sink.events) {
    if (event.id == ids::event::kMediaError) error = &event;
  }
  ASSERT_NE(error, nullptr);
  ASSERT_EQ(error->arguments.size(), 1u);
  EXPECT_TRUE(error->arguments.front().AsObject().value_or(ComRef<AutomationObject>()));
  control_->Unadvise(cookie);
}

TEST_F(MediaControlTest, AWavFilePlaysOrTheMissingOutputIsReported) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path wav =
      std::filesystem::path(folder.path().toStdString()) / "tone.wav";
  ASSERT_TRUE(WriteSineWav(wav, 0.5));

  RecordingSink sink;
  const std::uint32_t cookie = control_->Advise(&sink);
  ASSERT_EQ(control_->Invoke(ids::member::kUrl, kPropertyPut, {Variant(wav.u16string())}, nullptr),
            Status::kOk);
  const auto open_state = [&] { return Get(control_, ids::member::kOpenState).AsInt32(); };
  const auto errors = [&] { return sink.Count(ids::event::kMediaError); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return open_state() == ids::open_state::kMediaOpen || errors() > 0; }, 10000));
  ASSERT_EQ(errors(), 0) << "a valid WAV file must open";
  const ComRef<AutomationObject> media = SubObject(ids::member::kCurrentMedia);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return std::abs(*Get(media, ids::media_member::kDuration).AsDouble() - 0.5) < 0.05; },
      5000));
  EXPECT_EQ(Get(media, ids::media_member::kDurationString).AsText(), u"00:00");

  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  ASSERT_EQ(controls->Invoke(ids::controls_member::kPlay, kMethod, {}, nullptr), Status::kOk);
  const auto playing = [&] {
    for (const auto& event : sink.events) {
      if (event.id == ids::event::kPlayStateChange &&
          event.arguments.front().AsInt32() == ids::play_state::kPlaying) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return playing() || errors() > 0; }, 10000))
      << "neither playback nor an error was reported";
  if (QMediaDevices::audioOutputs().isEmpty()) {
    // No output on this machine: the control must say so and stay silent.
    EXPECT_GT(errors(), 0);
    EXPECT_FALSE(playing());
    EXPECT_NE(Get(control_, ids::member::kPlayState).AsInt32(), ids::play_state::kPlaying);
    EXPECT_EQ(widget_->findChild<QLabel*>("time")->text(), QStringLiteral("Error"));
  } else {
    EXPECT_TRUE(playing() || errors() > 0);
  }
  control_->Unadvise(cookie);
}

}  // namespace
}  // namespace shengxia::platform
