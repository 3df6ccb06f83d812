/*
 * Builds and tears down the running program. The constructor creates the player, the catalogue,
 * the credentials and history files, and the window that holds references to the state and those
 * objects. It then places the player control in the window's label and gives the window callbacks
 * into the player. Next it runs the window's start-up, builds the service connection from the
 * credentials, and creates the workflows, which both the window and the history are then linked
 * to. Shutdown undoes this in a fixed order and runs at most once.
 */
#include "app/program.h"

#include <utility>

#include "platform/files/locations.h"
#include "platform/media_control/audio_control_ids.h"
#include "synthesis/local_gateway.h"

namespace shengxia::app {

Program::Program(const std::filesystem::path& credentials_path, std::filesystem::path run_directory,
                 bool name_folder_in_full, std::filesystem::path history_path)
    : player_(std::make_unique<player::MediaPlayer>()),
      catalogue_(std::make_unique<json::JsonDocument>()),
      credentials_(std::make_unique<settings::CredentialsFile>(credentials_path)),
      history_(std::make_unique<settings::HistoryFile>(
          history_path.empty()
              ? credentials_path.parent_path() / settings::HistoryFile::kFileName
              : std::move(history_path))),
      window_(std::make_unique<MainWindow>(state_, *catalogue_, *credentials_)) {
  // Start-up: the player control fills its label (without one the program
  // carries on silently), then the credentials and the catalogue.
  QWidget* label = window_->PlayerLabel();
  // The player's control takes the label's full size at this moment.
  player_->Create(label, 0, 0, label->width(), label->height(), 0);
  // Runs after Create, so any focusable children the player control adds to the label get a place
  // in the Tab order.
  window_->ArrangeTabOrder();
  window_->SetPlayer([this](const std::string& path) {
    player_->SetURL(path);
    player_->GetControls().Play();
  });
  window_->SetStopPlayback([this] { player_->GetControls().Stop(); });
  window_->SetPlaybackPosition([this]() -> std::optional<double> {
    namespace play_state = platform::audio_control::play_state;
    const player::PlayerValue state = player_->GetPlayState();
    const std::int32_t* value = std::get_if<std::int32_t>(&state);
    // Any state other than playing or paused, or a state that is not an int32, means there is no
    // position to report.
    if (value == nullptr || (*value != play_state::kPlaying && *value != play_state::kPaused)) {
      return std::nullopt;
    }
    const player::PlayerValue position = player_->GetControls().GetCurrentPosition();
    const double* seconds = std::get_if<double>(&position);
    // Playing or paused but with no position as a double reports 0.0.
    return seconds != nullptr ? *seconds : 0.0;
  });
  window_->RunStartUp();
  synthesis::ServiceConnection connection;
  connection.gateway = credentials_->Gateway();
  connection.insecure_tls = credentials_->InsecureTls();
  connection.proxy = credentials_->Proxy();
  // Each optional credential setting falls back to a default or leaves the connection's own value
  // in place when info.json does not give it.
  connection.piece_limit = credentials_->MaxTextChars().value_or(synthesis::kDefaultPieceLimit);
  if (const auto seconds = credentials_->RequestTimeoutSeconds()) {
    connection.total_time_limit = std::chrono::seconds(*seconds);
  }
  if (const auto mebibytes = credentials_->MaxAnswerMib()) {
    // Cast to 64 bits before multiplying, so large mebibyte counts do not overflow the integer
    // arithmetic.
    connection.max_answer_bytes = static_cast<std::uint64_t>(*mebibytes) * 1024 * 1024;
  }
  connection.start_local_gateway = true;
  connection.gateway_program = synthesis::FindGatewayProgram(platform::RunDirectory());
  // The workflows are created only after RunStartUp, from a connection built out of the
  // credentials as they stand then.
  workflows_ = std::make_unique<Workflows>(
      *window_, state_, std::move(run_directory), std::move(connection), name_folder_in_full,
      credentials_->SubtitleMaxChars().value_or(synthesis::kDefaultCueLimit));
  workflows_->SetHistory(history_.get());
  window_->SetWorkflows(workflows_.get());
  window_->SetHistory(history_.get());
}

Program::~Program() { Shutdown(); }

void Program::Shutdown() {
  // window_ is reset at the end, so a second call, such as the one from the destructor after an
  // explicit Shutdown, returns here at once.
  if (!window_) return;
  // The window lets go of the workflows and the history before either is destroyed. Its player
  // callbacks, which capture this and use player_, are cleared before player_ goes.
  window_->SetWorkflows(nullptr);
  window_->SetHistory(nullptr);
  workflows_.reset();
  window_->SetPlayer({});
  window_->SetPlaybackPosition({});
  window_->SetStopPlayback({});
  state_.ClearTexts();
  player_.reset();
  catalogue_.reset();
  credentials_.reset();
  history_.reset();
  window_.reset();
}

}  // namespace shengxia::app
