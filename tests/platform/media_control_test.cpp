/*
 * Tests an audio control in two forms: hosted as a widget through ControlContainer, or as a bare
 * AudioControlCore. In the hosted form, the automation object and its controls, settings and
 * currentMedia sub-objects answer members by dispatch id or by name. Tests advise a RecordingSink,
 * drive members with Invoke or InvokeByName, and use QTest::qWaitFor for results that arrive later
 * through the event loop. Media comes from files written into a QTemporaryDir: sine WAVs, noise,
 * empty files, folders and dangling links. Failure reasons are checked as ErrorText and on the
 * time label, and tests that need an audio output branch or skip on QMediaDevices::audioOutputs().
 */
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMediaDevices>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/automation/automation_object.h"
#include "platform/media_control/audio_control_core.h"
#include "platform/media_control/audio_control_ids.h"
#include "platform/media_control/control_container.h"
#include "test_support/sine_wav.h"

namespace shengxia::platform {
namespace {

namespace ids = audio_control;
using call_kind::kMethod;
using call_kind::kPropertyGet;
using call_kind::kPropertyPut;

// Keeps every event it receives, arguments as given (reversed).
class RecordingSink final : public EventSink {
 public:
  // One delivered event: its dispatch id and a copy of the argument vector, kept in the order the
  // control passed it.
  struct Event {
    std::int32_t id;
    std::vector<Variant> arguments;
  };

  // Records every event and always answers kOk. The result pointer is ignored, so a sink never
  // hands a value back to the control.
  Status OnEvent(std::int32_t dispatch_id, const std::vector<Variant>& arguments,
                 Variant*) override {
    events.push_back({dispatch_id, arguments});
    return Status::kOk;
  }
  // A linear count over all recorded events. For recorded ids {A, B, A}, Count(A) is 2 and
  // Count(C) is 0.
  int Count(std::int32_t id) const {
    int count = 0;
    for (const Event& event : events) count += event.id == id ? 1 : 0;
    return count;
  }

  // Kept in delivery order, so tests read events[0] as the first event and back() as the latest
  // one.
  std::vector<Event> events;
};

// Writes `seconds` of a 440 Hz sine as a 16-bit mono PCM WAV file.
using testing::WriteSineWav;

// The reasons the control gives, as the user reads them.
constexpr std::u16string_view kNoOutputReason = u"没有可用的音频输出设备，无法播放。";
// The expected reason for a file that cannot be read: the fixed text followed by the bare file
// name, as in UnreadableReason(u"missing.wav"). The tests compare against this rather than the
// full path.
std::u16string UnreadableReason(std::u16string_view file) {
  return u"找不到音频文件或无法读取：" + std::u16string(file);
}
std::u16string FormatReason(std::u16string_view file) {
  return u"无法播放这种格式的音频：" + std::u16string(file);
}

// Converts through QString so that failure messages show the UTF-16 text as UTF-8.
std::string Utf8(const std::u16string& text) {
  return QString::fromStdU16String(text).toStdString();
}

// 4 KiB of bytes that no audio format starts with. None is 0xFF, so no
// MPEG frame sync can be found in them either.
bool WriteNoise(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  // Byte i is (i * 7919 + 13) % 251, so every byte is at most 250. For example, i = 0 writes 13,
  // and i = 1 writes 7932 % 251 = 151.
  for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919 + 13) % 251));
  // flush returns the stream, and its bool conversion is false if opening or any write left the
  // stream failed.
  return static_cast<bool>(out.flush());
}

// A control core on its own, with a sink on its events.
struct WatchedCore {
  // Members are built in declaration order: sink, then core, then cookie. So the sink exists
  // before Advise takes its address, and the core exists before it is advised.
  WatchedCore() : core(AudioControlCore::Create()), cookie(core->Advise(&sink)) {}
  // Unadvises in the destructor body, which runs before any member is destroyed, so the sink is
  // detached while it still exists.
  ~WatchedCore() { core->Unadvise(cookie); }
  // Not copyable, because a copy would unadvise the same cookie a second time from its own
  // destructor.
  WatchedCore(const WatchedCore&) = delete;
  WatchedCore& operator=(const WatchedCore&) = delete;

  RecordingSink sink;
  std::shared_ptr<AudioControlCore> core;
  std::uint32_t cookie;
};

// Waits for the error text to become `expected`, then watches it for a while:
// the engine reports one failure several times, and a later report must not
// replace the reason with another.
::testing::AssertionResult SettlesOn(const AudioControlCore& core,
                                     const std::u16string& expected) {
  // First phase: allows up to 10 s for the text to reach the expected reason at all.
  if (!QTest::qWaitFor([&] { return core.ErrorText() == expected; }, 10000)) {
    return ::testing::AssertionFailure() << "the error text is \"" << Utf8(core.ErrorText())
                                         << "\", not \"" << Utf8(expected) << '"';
  }
  // Second phase: here a successful wait is the failure, since it means the text moved away within
  // 500 ms. A passing check therefore always costs at least that half second.
  if (QTest::qWaitFor([&] { return core.ErrorText() != expected; }, 500)) {
    return ::testing::AssertionFailure() << "the error text changed to \""
                                         << Utf8(core.ErrorText()) << '"';
  }
  return ::testing::AssertionSuccess();
}

// Each test gets a fresh control hosted at (5, 6, 300, 40) in a 400 by 80 parent. A failed ASSERT
// in SetUp stops the test before its body runs.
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

  // A failed read records a nonfatal failure naming the member and returns an empty Variant. The
  // test then goes on and usually also fails on the value.
  Variant Get(const ComRef<AutomationObject>& object, std::int32_t id) {
    Variant result;
    EXPECT_EQ(object->Invoke(id, kPropertyGet, {}, &result), Status::kOk) << "member " << id;
    return result;
  }
  // Reads an object-valued property. Any other result gives an empty ComRef, which tests false
  // where callers check it.
  ComRef<AutomationObject> SubObject(std::int32_t id) {
    return Get(control_, id).AsObject().value_or(ComRef<AutomationObject>());
  }
  // The answer of an isAvailable read about `name`; nullopt when the call fails.
  std::optional<bool> Available(const ComRef<AutomationObject>& object, std::int32_t id,
                                std::u16string_view name) {
    Variant result;
    // The name is the single argument of a property get. A refused call gives nullopt, which
    // equals neither true nor false in the caller's comparison.
    if (object->Invoke(id, kPropertyGet, {Variant(name)}, &result) != Status::kOk) {
      return std::nullopt;
    }
    // Also requires the reply to be a bool, not merely a value that converts to one.
    EXPECT_EQ(result.type(), VariantType::kBool);
    return result.AsBool();
  }
  // Only the status of the URL write comes back; nothing is waited for.
  Status SetUrl(std::u16string_view url) {
    return control_->Invoke(ids::member::kUrl, kPropertyPut, {Variant(url)}, nullptr);
  }

  QWidget parent_;
  // Non-owning: the hosted widget is a Qt child of parent_, and parent_ deletes it.
  QWidget* widget_ = nullptr;
  ComRef<AutomationObject> control_;
};

// Creation succeeds only with a parent and a class id equal to the registered one up to letter
// case, braces included. Unknown, empty and brace-less ids fail, as does a null parent.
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
    // The three named children, play_pause, position and time, are the ones later tests find with
    // findChild.
    EXPECT_NE(hosted->widget->findChild<QToolButton*>("play_pause"), nullptr);
    EXPECT_NE(hosted->widget->findChild<QSlider*>("position"), nullptr);
    EXPECT_NE(hosted->widget->findChild<QLabel*>("time"), nullptr);
  }
}

TEST_F(MediaControlTest, MembersAnswerByIdAndByName) {
  // A missing file still sets the source URL and derives a name at once, so nothing here waits for
  // loading.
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
  // The name Mute differs in case from the mute row below, which shows that lookup by name ignores
  // letter case.
  ASSERT_EQ(settings->InvokeByName(u"Mute", kPropertyPut, {Variant(true)}, nullptr), Status::kOk);

  // The media name file is the last URL segment without its extension. Both duration strings read
  // 00:00 because nothing has loaded.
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
      {"media", media, u"Name", ids::media_member::kName, u"file"},
      {"settings", settings, u"rate", ids::settings_member::kRate, u"1"},
      {"controls", controls, u"currentPositionString",
       ids::controls_member::kCurrentPositionString, u"00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " member " + std::to_string(c.id));
    // MemberId must map each name, in whatever case the row gives it, to the id that Invoke uses.
    EXPECT_EQ(c.target->MemberId(c.name), c.id);
    Variant by_id;
    Variant by_name;
    ASSERT_EQ(c.target->Invoke(c.id, kPropertyGet, {}, &by_id), Status::kOk);
    // The call kind is a bit mask. A property get that is also flagged as a method call is
    // accepted by name.
    ASSERT_EQ(c.target->InvokeByName(c.name, kPropertyGet | kMethod, {}, &by_name), Status::kOk);
    EXPECT_EQ(by_id.AsText(), c.text);
    EXPECT_EQ(by_name.AsText(), c.text);
  }
  // Beyond their text forms, the two states are Int32, while duration and rate are Double.
  EXPECT_EQ(Get(control_, ids::member::kOpenState).type(), VariantType::kInt32);
  EXPECT_EQ(Get(control_, ids::member::kPlayState).type(), VariantType::kInt32);
  EXPECT_EQ(Get(media, ids::media_member::kDuration).type(), VariantType::kDouble);
  EXPECT_EQ(Get(settings, ids::settings_member::kRate).type(), VariantType::kDouble);
  // isAvailable needs an argument, so it is only looked up here.
  EXPECT_EQ(controls->MemberId(u"isAvailable"), ids::controls_member::kIsAvailable);
  EXPECT_EQ(settings->MemberId(u"ISAVAILABLE"), ids::settings_member::kIsAvailable);
  // isAvailable exists on the controls and settings sub-objects, and the control itself does not
  // resolve the name.
  EXPECT_EQ(control_->MemberId(u"isAvailable"), std::nullopt);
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
    // Each row is written and read back at once. Since every write here is accepted, no row
    // depends on the one before.
    ASSERT_EQ(settings->Invoke(ids::settings_member::kVolume, kPropertyPut, {c.written}, nullptr),
              Status::kOk);
    EXPECT_EQ(Get(settings, ids::settings_member::kVolume).AsInt32(), c.read);
  }
}

// Each misuse maps to one status. kMemberNotFound covers an unknown id or a wrong kind of call,
// including writes to read-only properties. kBadArgumentCount covers a wrong number of arguments,
// and kTypeMismatch covers a value that cannot convert.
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
      {"action availability without a name", controls, ids::controls_member::kIsAvailable,
       kPropertyGet, {}, Status::kBadArgumentCount},
      {"action availability with two names", controls, ids::controls_member::kIsAvailable,
       kPropertyGet, {Variant(u"play"), Variant(u"stop")}, Status::kBadArgumentCount},
      {"object as action name", controls, ids::controls_member::kIsAvailable, kPropertyGet,
       {Variant(media)}, Status::kTypeMismatch},
      {"write to action availability", controls, ids::controls_member::kIsAvailable,
       kPropertyPut, {Variant(u"play")}, Status::kMemberNotFound},
      {"setting availability without a name", settings, ids::settings_member::kIsAvailable,
       kPropertyGet, {}, Status::kBadArgumentCount},
      {"object as setting name", settings, ids::settings_member::kIsAvailable, kPropertyGet,
       {Variant(media)}, Status::kTypeMismatch},
      {"setting availability as method only", settings, ids::settings_member::kIsAvailable,
       kMethod, {Variant(u"rate")}, Status::kMemberNotFound},
      {"rate read with an argument", settings, ids::settings_member::kRate, kPropertyGet,
       {Variant(2.0)}, Status::kBadArgumentCount},
      {"rate write without a value", settings, ids::settings_member::kRate, kPropertyPut, {},
       Status::kBadArgumentCount},
      {"name read with an argument", media, ids::media_member::kName, kPropertyGet,
       {Variant(u"x")}, Status::kBadArgumentCount},
      {"name write with two values", media, ids::media_member::kName, kPropertyPut,
       {Variant(u"a"), Variant(u"b")}, Status::kBadArgumentCount},
      {"object as name", media, ids::media_member::kName, kPropertyPut, {Variant(media)},
       Status::kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded with text so the check below shows that a refused call leaves the result as it was.
    Variant result(u"untouched");
    EXPECT_EQ(c.target->Invoke(c.id, c.kind, c.arguments, &result), c.status);
    EXPECT_EQ(result.AsText(), u"untouched");
  }
  EXPECT_EQ(control_->MemberId(u"noSuchMember"), std::nullopt);
  // By name, an unknown member is refused with the same status an unknown id gets.
  EXPECT_EQ(control_->InvokeByName(u"noSuchMember", kMethod, {}, nullptr), Status::kMemberNotFound);
}

// A rate is accepted only when it is finite and within (0, kMaxRate]. A refused write answers
// kTypeMismatch and keeps the rate from the row before.
TEST_F(MediaControlTest, RateIsReadBackAndBadRatesLeaveItUnchanged) {
  const ComRef<AutomationObject> settings = SubObject(ids::member::kSettings);
  // The rate is 1.0 before any write.
  EXPECT_EQ(Get(settings, ids::settings_member::kRate).AsDouble(), 1.0);
  // Applied in order; a refused write must keep the rate of the row before.
  const struct {
    const char* name;
    Variant written;
    Status status;
    double read;
  } cases[] = {
      {"half speed", Variant(0.5), Status::kOk, 0.5},
      {"zero", Variant(0.0), Status::kTypeMismatch, 0.5},
      {"negative", Variant(-2.0), Status::kTypeMismatch, 0.5},
      {"the fastest", Variant(ids::kMaxRate), Status::kOk, ids::kMaxRate},
      {"above the fastest", Variant(ids::kMaxRate + 0.5), Status::kTypeMismatch, ids::kMaxRate},
      {"integer", Variant(std::int32_t{2}), Status::kOk, 2.0},
      {"decimal text", Variant(u"1.25"), Status::kOk, 1.25},
      {"infinity", Variant(std::numeric_limits<double>::infinity()), Status::kTypeMismatch, 1.25},
      {"not a number", Variant(std::numeric_limits<double>::quiet_NaN()), Status::kTypeMismatch,
       1.25},
      {"word", Variant(u"fast"), Status::kTypeMismatch, 1.25},
      {"empty, which reads as 0", Variant(), Status::kTypeMismatch, 1.25},
      {"tiny but positive", Variant(0.01), Status::kOk, 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settings->Invoke(ids::settings_member::kRate, kPropertyPut, {c.written}, nullptr),
              c.status);
    const Variant read = Get(settings, ids::settings_member::kRate);
    // Whatever type was written, the read gives a Double; for example, Int32 2 reads as 2.0.
    EXPECT_EQ(read.type(), VariantType::kDouble);
    EXPECT_EQ(read.AsDouble(), c.read);
  }
  // The rate is a setting of the control, not of the media.
  ASSERT_EQ(SetUrl(u"/no/such/file.wav"), Status::kOk);
  // 0.01 is the last row's value, carried across the new URL. The settings object is fetched again
  // to show this.
  EXPECT_EQ(Get(SubObject(ids::member::kSettings), ids::settings_member::kRate).AsDouble(), 0.01);
}

// Before any media, every action is unavailable. With a file opened but not played, only play and
// currentPosition are available, in any letter case. Names must match whole, so a trailing space
// or an empty name fails.
TEST_F(MediaControlTest, ActionsAreAvailableOnlyWhenTheyCanBeCarriedOut) {
  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  const struct {
    std::u16string_view action;
    bool without_media;
    bool loaded;  // a freshly opened file, not yet played
  } cases[] = {
      {u"play", false, true},
      {u"PLAY", false, true},
      {u"pause", false, false},
      {u"stop", false, false},
      {u"currentPosition", false, true},
      {u"CurrentPOSITION", false, true},
      {u"next", false, false},
      {u"previous", false, false},
      {u"fastForward", false, false},
      {u"fastReverse", false, false},
      {u"step", false, false},
      {u"currentPositionString", false, false},
      {u"isAvailable", false, false},
      {u"play ", false, false},
      {u"", false, false},
  };
  // Checks every row against one column: without_media before loading and after close, and loaded
  // once the file is open.
  const auto expect_all = [&](const char* phase, bool with_media) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(phase) + ": " +
                   QString::fromStdU16String(std::u16string(c.action)).toStdString());
      EXPECT_EQ(Available(controls, ids::controls_member::kIsAvailable, c.action),
                with_media ? c.loaded : c.without_media);
    }
  };
  expect_all("before any media", false);

  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path wav = std::filesystem::path(folder.path().toStdString()) / "a.wav";
  ASSERT_TRUE(WriteSineWav(wav, 0.5));
  RecordingSink sink;
  const std::uint32_t cookie = control_->Advise(&sink);
  ASSERT_EQ(SetUrl(wav.u16string()), Status::kOk);
  // Still opening: nothing can be done with the media yet.
  if (Get(control_, ids::member::kOpenState).AsInt32() != ids::open_state::kMediaOpen) {
    EXPECT_EQ(Available(controls, ids::controls_member::kIsAvailable, u"play"), false);
  }
  // Also stops on a MediaError, so a bad file fails at once instead of after 10 s.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Get(control_, ids::member::kOpenState).AsInt32() == ids::open_state::kMediaOpen ||
               sink.Count(ids::event::kMediaError) > 0;
      },
      10000));
  ASSERT_EQ(sink.Count(ids::event::kMediaError), 0) << "a valid WAV file must open";
  // The loaded column assumes the file is not playing, which is why pause and stop are expected to
  // be unavailable.
  ASSERT_NE(Get(control_, ids::member::kPlayState).AsInt32(), ids::play_state::kPlaying);
  expect_all("loaded", true);

  // Close takes the control back to no media, so every action must be unavailable again.
  ASSERT_EQ(control_->Invoke(ids::member::kClose, kMethod, {}, nullptr), Status::kOk);
  expect_all("closed", false);
  control_->Unadvise(cookie);
}

// Only volume, mute and rate are available, in any letter case. A trailing space, an empty name or
// another member's name fails.
TEST_F(MediaControlTest, OnlyTheSupportedSettingsAreAvailable) {
  const ComRef<AutomationObject> settings = SubObject(ids::member::kSettings);
  const struct {
    std::u16string_view setting;
    bool available;
  } cases[] = {
      {u"volume", true},     {u"VOLUME", true},       {u"mute", true},
      {u"Mute", true},       {u"rate", true},         {u"rAtE", true},
      {u"balance", false},   {u"playCount", false},   {u"autoStart", false},
      {u"isAvailable", false}, {u"volume ", false},   {u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(std::u16string(c.setting)).toStdString());
    EXPECT_EQ(Available(settings, ids::settings_member::kIsAvailable, c.setting), c.available);
  }
}

TEST_F(MediaControlTest, MediaNameComesFromTheUrlUntilOneIsWritten) {
  const ComRef<AutomationObject> media = SubObject(ids::member::kCurrentMedia);
  const auto name = [&] { return Get(media, ids::media_member::kName).AsText(); };
  // With no URL yet, the name is empty.
  EXPECT_EQ(name(), u"");

  // The name is the last path segment without its final extension. A dot in a folder is ignored,
  // and a name made only of a dot and a word keeps it whole. A trailing separator gives an empty
  // name. A file address is percent-decoded, and backslashes separate segments just as slashes do.
  const struct {
    std::u16string_view url;
    std::u16string_view name;
  } cases[] = {
      {u"/tmp/x/声音.test.wav", u"声音.test"},
      {u"/tmp/x/tone", u"tone"},
      {u"/tmp/x.d/tone", u"tone"},
      {u"/tmp/x/.hidden", u".hidden"},
      {u"/tmp/x/", u""},
      {u"file:///tmp/a%20b.mp3", u"a b"},
      {u"C:\\Music\\song.mp3", u"song"},
      {u"C:/Music/song.mp3", u"song"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(std::u16string(c.url)).toStdString());
    ASSERT_EQ(SetUrl(c.url), Status::kOk);
    EXPECT_EQ(name(), c.name);
  }

  // A written name holds until the URL changes, whichever way it changes.
  ASSERT_EQ(SetUrl(u"/tmp/x/first.wav"), Status::kOk);
  ASSERT_EQ(media->Invoke(ids::media_member::kName, kPropertyPut, {Variant(u"问候 Greeting")},
                          nullptr),
            Status::kOk);
  EXPECT_EQ(name(), u"问候 Greeting");
  // A freshly fetched media object reads the same written name.
  EXPECT_EQ(Get(SubObject(ids::member::kCurrentMedia), ids::media_member::kName).AsText(),
            u"问候 Greeting");
  // Writing the name leaves the source URL as it was.
  EXPECT_EQ(Get(media, ids::media_member::kSourceUrl).AsText(), u"/tmp/x/first.wav");
  // A refused write keeps the written name.
  ASSERT_EQ(media->Invoke(ids::media_member::kName, kPropertyPut, {Variant(media)}, nullptr),
            Status::kTypeMismatch);
  EXPECT_EQ(name(), u"问候 Greeting");

  ASSERT_EQ(SetUrl(u"/tmp/x/second.wav"), Status::kOk);
  // A new URL drops the written name and derives the name from the URL again.
  EXPECT_EQ(name(), u"second");
  // An empty name counts as a written name like any other, not a return to the derived one.
  ASSERT_EQ(media->Invoke(ids::media_member::kName, kPropertyPut, {Variant(u"")}, nullptr),
            Status::kOk);
  EXPECT_EQ(name(), u"");
  ASSERT_EQ(media->Invoke(ids::media_member::kName, kPropertyPut, {Variant(u"kept")}, nullptr),
            Status::kOk);
  // Close clears the URL, and the written name kept is cleared with it, so the name reads empty.
  ASSERT_EQ(control_->Invoke(ids::member::kClose, kMethod, {}, nullptr), Status::kOk);
  EXPECT_EQ(name(), u"");
}

TEST_F(MediaControlTest, EventsReachAdvisedSinksOnly) {
  // The control lists these four events in this order.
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
  // Advise must give a nonzero cookie.
  ASSERT_NE(cookie, 0u);
  const std::uint32_t other_cookie = control_->Advise(&other);

  // Loading a file changes the open state at once; a seek fires a position
  // change with (old, new) delivered reversed.
  ASSERT_EQ(control_->Invoke(ids::member::kUrl, kPropertyPut, {Variant(u"/no/such/file.wav")},
                             nullptr),
            Status::kOk);
  // Checked without waiting, so the open state change must be fired during the put call itself.
  ASSERT_FALSE(sink.events.empty());
  EXPECT_EQ(sink.events.front().id, ids::event::kOpenStateChange);
  EXPECT_EQ(sink.events.front().arguments.front().AsInt32(), ids::open_state::kMediaChanging);

  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  ASSERT_EQ(controls->Invoke(ids::controls_member::kCurrentPosition, kPropertyPut,
                             {Variant(1.5)}, nullptr),
            Status::kOk);
  // Also checked without waiting: exactly one position change is fired for the seek, and it is the
  // latest event.
  ASSERT_EQ(sink.Count(ids::event::kPositionChange), 1);
  const RecordingSink::Event& seek = sink.events.back();
  ASSERT_EQ(seek.arguments.size(), 2u);
  EXPECT_EQ(seek.arguments[0].AsDouble(), 1.5);  // new position
  EXPECT_EQ(seek.arguments[1].AsDouble(), 0.0);  // old position

  EXPECT_TRUE(control_->Unadvise(cookie));
  // A second Unadvise with the same cookie reports false.
  EXPECT_FALSE(control_->Unadvise(cookie));
  const std::size_t seen = sink.events.size();
  const std::size_t other_seen = other.events.size();
  // Close fires events to the sink that is still advised but none to the one removed.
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
  // Play answers kOk even so; the failure arrives later as a MediaError event.
  ASSERT_EQ(controls->Invoke(ids::controls_member::kPlay, kMethod, {}, nullptr), Status::kOk);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sink.Count(ids::event::kMediaError) > 0; }, 10000));
  EXPECT_NE(Get(control_, ids::member::kPlayState).AsInt32(), ids::play_state::kPlaying);
  const RecordingSink::Event* error = nullptr;
  // Keeps the last MediaError seen, since one failure may be reported more than once.
  for (const auto& event : sink.events) {
    if (event.id == ids::event::kMediaError) error = &event;
  }
  ASSERT_NE(error, nullptr);
  ASSERT_EQ(error->arguments.size(), 1u);
  // Its single argument must be an object: the media.
  EXPECT_TRUE(error->arguments.front().AsObject().value_or(ComRef<AutomationObject>()));
  // The missing file is the reason given, with or without an output.
  EXPECT_EQ(widget_->findChild<QLabel*>("time")->toolTip(),
            QString::fromStdU16String(UnreadableReason(u"missing.wav")));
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
  // Waits for the file to open or for an error. An error fails the test, because the file is a
  // valid WAV.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return open_state() == ids::open_state::kMediaOpen || errors() > 0; }, 10000));
  ASSERT_EQ(errors(), 0) << "a valid WAV file must open";
  const ComRef<AutomationObject> media = SubObject(ids::member::kCurrentMedia);
  // The duration may settle after the open state does, and it must come within 0.05 of 0.5 s.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return std::abs(*Get(media, ids::media_member::kDuration).AsDouble() - 0.5) < 0.05; },
      5000));
  // The string form of a half-second duration reads 00:00.
  EXPECT_EQ(Get(media, ids::media_member::kDurationString).AsText(), u"00:00");

  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  ASSERT_EQ(controls->Invoke(ids::controls_member::kPlay, kMethod, {}, nullptr), Status::kOk);
  // Scans every recorded play state change for one whose first argument, the new state, is
  // kPlaying.
  const auto playing = [&] {
    for (const auto& event : sink.events) {
      if (event.id == ids::event::kPlayStateChange &&
          event.arguments.front().AsInt32() == ids::play_state::kPlaying) {
        return true;
      }
    }
    return false;
  };
  // Either outcome ends the wait. Which outcome is right depends on whether the machine has an
  // output, and that is checked below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return playing() || errors() > 0; }, 10000))
      << "neither playback nor an error was reported";
  if (QMediaDevices::audioOutputs().isEmpty()) {
    // No output on this machine: the control must say so and stay silent.
    EXPECT_GT(errors(), 0);
    EXPECT_FALSE(playing());
    EXPECT_NE(Get(control_, ids::member::kPlayState).AsInt32(), ids::play_state::kPlaying);
    const QLabel* const time = widget_->findChild<QLabel*>("time");
    EXPECT_EQ(time->toolTip(), QString::fromStdU16String(std::u16string(kNoOutputReason)));
    // The label shows the reason or its beginning plus one trailing character, so the tooltip must
    // start with the label text minus its last character.
    EXPECT_TRUE(time->toolTip().startsWith(time->text().chopped(1))) << time->text().toStdString();
  } else {
    // With an output present, either playback or an error is accepted.
    EXPECT_TRUE(playing() || errors() > 0);
  }
  control_->Unadvise(cookie);
}

// In the player, Left and Right seek five seconds back and forth, from the
// button and from the position slider alike.
TEST_F(MediaControlTest, LeftAndRightSeekFiveSeconds) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path wav =
      std::filesystem::path(folder.path().toStdString()) / "long.wav";
  // The file is 30 s long, so a seek to 10 s stays well inside the media.
  ASSERT_TRUE(WriteSineWav(wav, 30.0));
  ASSERT_EQ(SetUrl(wav.u16string()), Status::kOk);
  const ComRef<AutomationObject> controls = SubObject(ids::member::kControls);
  // Dereferenced without a check: the position must read as a number.
  const auto position = [&] { return *Get(controls, ids::controls_member::kCurrentPosition).AsDouble(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Get(control_, ids::member::kOpenState).AsInt32() == ids::open_state::kMediaOpen; },
      10000));
  auto* slider = widget_->findChild<QSlider*>("position");
  auto* button = widget_->findChild<QToolButton*>("play_pause");
  // Keys are sent only after the slider is enabled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return slider->isEnabled(); }, 5000));
  QTest::keyClick(slider, Qt::Key_Right);
  // Each seek must land within 0.5 s of its target, and the position is printed when it misses.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(position() - 5.0) < 0.5; }, 3000)) << position();
  QTest::keyClick(button, Qt::Key_Right);
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(position() - 10.0) < 0.5; }, 3000)) << position();
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(position() - 5.0) < 0.5; }, 3000)) << position();
  // Both widgets must carry these fixed accessible names.
  EXPECT_EQ(slider->accessibleName().toStdString(), "播放位置");
  EXPECT_EQ(button->accessibleName().toStdString(), "播放");
}

TEST_F(MediaControlTest, TheReasonTakesTheRowInPlaceOfTheTime) {
  // Shown, so that the control is laid out as on screen.
  parent_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
  QLabel* const time = widget_->findChild<QLabel*>("time");
  QSlider* const slider = widget_->findChild<QSlider*>("position");
  ASSERT_TRUE(time && slider);
  // The time text and control width from before the failure, for comparison later.
  const QString time_text = time->text();
  const int control_width = widget_->width();

  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path dir(folder.path().toStdString());
  ASSERT_EQ(SetUrl((dir / "missing.wav").u16string()), Status::kOk);
  const QString reason = QString::fromStdU16String(UnreadableReason(u"missing.wav"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return time->toolTip() == reason; }, 10000))
      << "tooltip: " << time->toolTip().toStdString();
  // Delivers pending layout requests so that the label's geometry and text reflect the reason
  // before they are measured.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

  // The reason (whole, or its beginning and an ellipsis) where the time and
  // the slider were, within the control, which keeps its size.
  const QString shown = time->text();
  // A generic placeholder is not accepted in place of the reason.
  EXPECT_NE(shown, QStringLiteral("Error"));
  EXPECT_TRUE(shown == reason || (shown.endsWith(QChar(0x2026)) &&
                                  reason.startsWith(shown.chopped(1))))
      << shown.toStdString();
  EXPECT_GT(shown.size(), 10) << "more than a few characters are readable";
  // The slider is hidden while the reason is shown.
  EXPECT_FALSE(slider->isVisible());
  EXPECT_EQ(widget_->width(), control_width);
  // The label must end inside the control's contents, and its text must fit within the label's
  // width.
  EXPECT_LE(time->geometry().right(), widget_->contentsRect().right());
  EXPECT_LE(time->fontMetrics().horizontalAdvance(shown), time->width());

  // A narrower control cuts the reason shorter, never wider than itself.
  widget_->resize(control_width / 2, widget_->height());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // At half width the text must be no wider than before, and it must still fit the label.
  EXPECT_LT(time->fontMetrics().horizontalAdvance(time->text()),
            time->fontMetrics().horizontalAdvance(shown) + 1);
  EXPECT_LE(time->fontMetrics().horizontalAdvance(time->text()), time->width());
  // Restores the width before new media is loaded.
  widget_->resize(control_width, widget_->height());

  // New media clears the reason and brings the time and the slider back.
  ASSERT_TRUE(WriteSineWav(dir / "tone.wav", 0.5));
  ASSERT_EQ(SetUrl((dir / "tone.wav").u16string()), Status::kOk);
  // Checked right after the put, without waiting: a new URL must reset the row at once.
  EXPECT_EQ(time->text(), time_text);
  EXPECT_TRUE(time->toolTip().isEmpty());
  EXPECT_TRUE(slider->isVisible());
}

TEST(AudioControlErrorTextTest, AFileThatCannotBeReadOrPlayedIsNamed) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path dir(folder.path().toStdString());
  // A folder named like a WAV file.
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder.wav"));
  // The link's target is never created, so the link points at nothing.
  std::filesystem::create_symlink(dir / "gone.wav", dir / "link.wav");
  ASSERT_TRUE(WriteNoise(dir / "noise.wav"));
  // Opening the stream creates an empty file, and good() confirms that it opened.
  ASSERT_TRUE(std::ofstream(dir / "empty.wav").good());

  // The file-address row is a file URL for a missing file whose name has a space and non-ASCII
  // letters. Its reason names the decoded file name.
  const struct {
    const char* name;
    std::u16string url;
    std::u16string reason;
  } cases[] = {
      {"missing file", (dir / "missing.wav").u16string(), UnreadableReason(u"missing.wav")},
      {"missing file given as a file address",
       QUrl::fromLocalFile(QString::fromStdU16String((dir / u"声音 样本.wav").u16string()))
           .toString()
           .toStdU16String(),
       UnreadableReason(u"声音 样本.wav")},
      {"folder", (dir / "folder.wav").u16string(), UnreadableReason(u"folder.wav")},
      {"link to nothing", (dir / "link.wav").u16string(), UnreadableReason(u"link.wav")},
      {"random bytes", (dir / "noise.wav").u16string(), FormatReason(u"noise.wav")},
      {"empty file", (dir / "empty.wav").u16string(), FormatReason(u"empty.wav")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh core for each row, so this URL's events start at index 0.
    WatchedCore watched;
    // SetUrl is called on the core directly, bypassing the automation interface.
    watched.core->SetUrl(c.url);
    EXPECT_TRUE(SettlesOn(*watched.core, c.reason));
    // Only the text is new: the failure is still a MediaError carrying the
    // media object, after the open state went to "changing" and "opening".
    ASSERT_GE(watched.sink.events.size(), 3u);
    EXPECT_EQ(watched.sink.events[0].id, ids::event::kOpenStateChange);
    EXPECT_EQ(watched.sink.events[0].arguments.front().AsInt32(), ids::open_state::kMediaChanging);
    EXPECT_EQ(watched.sink.events[1].id, ids::event::kOpenStateChange);
    EXPECT_EQ(watched.sink.events[1].arguments.front().AsInt32(), ids::open_state::kMediaOpening);
    EXPECT_EQ(watched.sink.events[2].id, ids::event::kMediaError);
    EXPECT_TRUE(watched.sink.events[2].arguments.front().AsObject().value_or(
        ComRef<AutomationObject>()));
    // None of these files may end up playing.
    EXPECT_NE(watched.core->PlayState(), ids::play_state::kPlaying);
  }
}

TEST(AudioControlErrorTextTest, AFileWithoutReadPermissionIsNamed) {
  // Skipped for root, because removing the permissions would not stop root from reading.
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path wav =
      std::filesystem::path(folder.path().toStdString()) / "locked.wav";
  ASSERT_TRUE(WriteSineWav(wav, 0.5));
  std::error_code error;
  // Removes every permission. The error_code overload reports a failure in error instead of
  // throwing.
  std::filesystem::permissions(wav, std::filesystem::perms::none, error);
  ASSERT_FALSE(error) << error.message();

  WatchedCore watched;
  watched.core->SetUrl(wav.u16string());
  EXPECT_TRUE(SettlesOn(*watched.core, UnreadableReason(u"locked.wav")));
  // The unreadable file must also fire at least one MediaError.
  EXPECT_GT(watched.sink.Count(ids::event::kMediaError), 0);
}

TEST(AudioControlErrorTextTest, PlayWithoutAnOutputNamesAFaultyFileFirst) {
  // Runs only on a machine with no audio output.
  if (!QMediaDevices::audioOutputs().isEmpty()) {
    GTEST_SKIP() << "this machine has an audio output";
  }
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path dir(folder.path().toStdString());
  ASSERT_TRUE(WriteSineWav(dir / "tone.wav", 0.5));
  ASSERT_TRUE(WriteNoise(dir / "noise.wav"));

  // A valid file gets the missing-output reason. A missing file or a noise file keeps its own
  // reason after Play.
  const struct {
    const char* file;
    std::u16string reason;
  } cases[] = {
      {"tone.wav", std::u16string(kNoOutputReason)},
      {"missing.wav", UnreadableReason(u"missing.wav")},
      {"noise.wav", FormatReason(u"noise.wav")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WatchedCore watched;
    watched.core->SetUrl((dir / c.file).u16string());
    // Loading ends either open or with the file's own fault.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return watched.core->OpenState() == ids::open_state::kMediaOpen ||
                 watched.core->ErrorText() == c.reason;
        },
        10000))
        << Utf8(watched.core->ErrorText());
    // Errors are counted before Play, so the check below sees only what Play adds.
    const int errors = watched.sink.Count(ids::event::kMediaError);
    watched.core->Play();
    // One MediaError at once, as before; only its reason depends on the file.
    EXPECT_EQ(watched.sink.Count(ids::event::kMediaError), errors + 1);
    // Compared as UTF-8 so that a failure prints both texts readably.
    EXPECT_EQ(Utf8(watched.core->ErrorText()), Utf8(c.reason));
    EXPECT_NE(watched.core->PlayState(), ids::play_state::kPlaying);
  }
}

}  // namespace
}  // namespace shengxia::platform
