#include "app/program.h"

#include <utility>

namespace shengxia::app {

Program::Program(const std::filesystem::path& credentials_path, std::filesystem::path run_directory)
    : player_(std::make_unique<player::MediaPlayer>()),
      catalogue_(std::make_unique<json::JsonDocument>()),
      credentials_(std::make_unique<settings::CredentialsFile>(credentials_path)),
      window_(std::make_unique<MainWindow>(state_, *catalogue_, *credentials_)) {
  // Start-up: the player control fills its label (without one the program
  // carries on silently), then the credentials and the catalogue.
  QWidget* label = window_->PlayerLabel();
  player_->Create(label, 0, 0, label->width(), label->height(), 0);
  window_->SetPlayer([this](const std::string& path) {
    player_->SetURL(path);
    player_->GetControls().Play();
  });
  window_->RunStartUp();
  workflows_ = std::make_unique<Workflows>(
      *window_, state_, std::move(run_directory),
      synthesis::ServiceConnection{
          .gateway = credentials_->Gateway(),
          .insecure_tls = credentials_->InsecureTls(),
          .time_limit = std::nullopt,
          .piece_limit = credentials_->MaxTextChars().value_or(synthesis::kDefaultPieceLimit)});
  window_->SetWorkflows(workflows_.get());
}

Program::~Program() { Shutdown(); }

void Program::Shutdown() {
  if (!window_) return;
  window_->SetWorkflows(nullptr);
  window_->SetPlayer({});
  state_.ClearTexts();
  player_.reset();
  catalogue_.reset();
  credentials_.reset();
  workflows_.reset();
  window_.reset();
}

}  // namespace shengxia::app
