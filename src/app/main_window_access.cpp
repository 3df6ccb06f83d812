// The window from the keyboard and through a screen reader: the Tab order,
// the shortcuts, the labels' Alt keys, and what each control is called.

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTextEdit>

#include "app/main_window.h"
#include "app/numeric_box.h"

namespace shengxia::app {

void MainWindow::SetUpKeyboard() {
  // The text box never needs a tab character: Tab moves on.
  编辑框_文本->setTabChangesFocus(true);
  ArrangeTabOrder();

  const auto shortcut = [this](const QKeySequence& keys, std::function<void()> act) {
    auto* made = new QShortcut(keys, this);
    made->setContext(Qt::WindowShortcut);
    connect(made, &QShortcut::activated, this, std::move(act));
  };
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                   QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    shortcut(keys, [this] { 按钮_生成->click(); });
  }
  shortcut(QKeySequence(Qt::Key_F5), [this] {
    if (按钮_测试->isEnabled()) 按钮_测试->click();
  });
  shortcut(QKeySequence(Qt::Key_Escape), [this] {
    if (stop_playback_) stop_playback_();
  });
  按钮_生成->setToolTip(QString::fromUtf8("生成并保存音频（Ctrl+Enter）"));
  按钮_测试->setToolTip(QString::fromUtf8("合成并试听（F5）；Esc 停止播放"));

  // Each label's Alt key focuses what it names; the tooltip tells the key.
  struct Named {
    QWidget* control;
    QLabel* label;  // none: the control names itself
    const char* name;
    char key;
  };
  const Named named[] = {
      {编辑框_文本, nullptr, "文本", 'W'},        {列表框_音频编码, 标签3, "音频编码", 'B'},
      {列表框_音频采样率, 标签4, "音频采样率", 'C'}, {编辑框_appkey, 标签1, "appkey", 'A'},
      {编辑框_token, 标签2, "token", 'T'},        {列表框_场景, 标签7, "场景", 'J'},
      {列表框_类型, 标签8, "类型", 'L'},          {列表框_发音, 标签9, "发音", 'F'},
      {滑块条_音量, 标签5, "音量", 'Y'},          {滑块条_语速, 标签6, "语速", 'S'},
      {滑块条_语调, 标签10, "语调", 'D'},         {编辑框_文件名, 标签11, "保存文件名", 'N'},
      {复选框_字幕, nullptr, "同时生成字幕", 'Z'}, {下拉框_常用设置, nullptr, "常用设置", 'U'},
  };
  for (const Named& entry : named) {
    if (entry.label != nullptr) entry.label->setBuddy(entry.control);
    const QKeySequence keys(Qt::ALT | static_cast<Qt::Key>(entry.key));
    shortcut(keys, [control = entry.control] { control->setFocus(Qt::ShortcutFocusReason); });
    const QString hint = QString::fromUtf8(entry.name) + QString::fromUtf8("（") +
                         keys.toString(QKeySequence::NativeText) + QString::fromUtf8("）");
    entry.control->setToolTip(hint);
    if (entry.label != nullptr) entry.label->setToolTip(hint);
  }
}

void MainWindow::ArrangeTabOrder() {
  std::vector<QWidget*> order = {
      编辑框_文本, 列表框_音频编码, 列表框_音频采样率, 编辑框_appkey, 编辑框_token,
      列表框_场景, 列表框_类型,     列表框_发音,       滑块条_音量,  编辑框_音量,
      滑块条_语速, 编辑框_语速,     滑块条_语调,       编辑框_语调,  编辑框_文件名,
      按钮_测试,   按钮_生成};
  // The player's own controls, once it is there, in their order.
  for (QWidget* child : 标签_播放器->findChildren<QWidget*>()) {
    if (child->focusPolicy() & Qt::TabFocus) order.push_back(child);
  }
  for (QWidget* added : {static_cast<QWidget*>(复选框_字幕), static_cast<QWidget*>(下拉框_常用设置),
                         static_cast<QWidget*>(按钮_保存常用设置),
                         static_cast<QWidget*>(按钮_历史记录),
                         static_cast<QWidget*>(按钮_角色与读音)}) {
    order.push_back(added);
  }
  for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void MainWindow::NameForScreenReaders() {
  const auto name = [](QWidget* widget, const char* text, const char* description = nullptr) {
    widget->setAccessibleName(QString::fromUtf8(text));
    if (description != nullptr) widget->setAccessibleDescription(QString::fromUtf8(description));
  };
  name(编辑框_文本, "文本", "要合成的文字；Tab 移到下一个控件");
  name(列表框_音频编码, "音频编码");
  name(列表框_音频采样率, "音频采样率");
  name(编辑框_appkey, "appkey");
  name(编辑框_token, "token");
  name(列表框_场景, "场景");
  name(列表框_类型, "类型");
  name(列表框_发音, "发音");
  name(滑块条_音量, "音量", "1 到 100");
  name(滑块条_语速, "语速", "-500 到 500");
  name(滑块条_语调, "语调", "-500 到 500");
  for (const auto& [box, text, range] :
       {std::tuple{编辑框_音量, "音量", "0 到 100"}, std::tuple{编辑框_语速, "语速", "-500 到 500"},
        std::tuple{编辑框_语调, "语调", "-500 到 500"}}) {
    name(box, text, range);
    if (auto* edit = box->findChild<QLineEdit*>()) name(edit, text, range);
  }
  name(编辑框_文件名, "保存文件名", "不含后缀名；空着时以时间命名");
  name(按钮_测试, "测试播放", "合成并试听（F5）");
  name(按钮_生成, "生成", "生成并保存音频（Ctrl+Enter）");
  name(复选框_字幕, "同时生成字幕");
  name(按钮_角色与读音, "角色与读音…");
  name(按钮_历史记录, "历史记录");
  name(按钮_保存常用设置, "保存为常用设置…");
  name(状态条1, "状态");
  // What the status bar says reaches a screen reader as it appears: each
  // new text is the bar's name, and a change of name is announced.
  connect(状态条1, &QStatusBar::messageChanged, this, [this](const QString& text) {
    状态条1->setAccessibleName(text.isEmpty() ? QString::fromUtf8("状态") : text);
  });
}

}  // namespace shengxia::app
