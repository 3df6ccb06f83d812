/*
 * Turns a failed write into one Chinese sentence and a kWrite failure. Reason maps a system error
 * number to a phrase, falling back to std::strerror for numbers it does not list.
 * WriteFailureSentence joins the place and that phrase, and WriteFailure wraps the sentence with
 * the place.
 */
#include "synthesis/write_failure.h"

#include <cerrno>
#include <cstring>

namespace shengxia::synthesis {
namespace {

// Error 0 means the cause is unknown, so that phrase names the usual causes: a full disk, or no
// permission to write.
std::string Reason(int error) {
  switch (error) {
    case 0:
      return "写入失败，磁盘可能已满或不允许写入";
    case ENOSPC:
      return "磁盘已满，请腾出空间后重试";
    case EDQUOT:
      return "超出了磁盘配额";
    case EFBIG:
      return "文件超出了允许的大小";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case EROFS:
      return "文件系统是只读的";
    case ENOENT:
      return "所在的文件夹不存在";
    case ENOTDIR:
      return "路径中有一段不是文件夹";
    case EISDIR:
      return "这是一个文件夹";
    case ELOOP:
      return "符号链接构成了循环";
    case EPIPE:
      return "读取的一方已经关闭";
    case ENXIO:
      return "无法打开它写入（套接字，或不存在的设备）";
    case EIO:
      return "输入输出错误";
    default:
      return std::strerror(error);
  }
}

}  // namespace

// A path is set off by a space; a Chinese name ("标准输出") joins on.
std::string WriteFailureSentence(std::string_view where, int error) {
  // Only the first byte is looked at. An ASCII byte, as in "/tmp/a.wav", gives "无法写入 /tmp/a.wav".
  // A UTF-8 lead byte (0x80 and above), as in 标准输出, gives no space, and neither does an empty
  // place.
  const bool latin = !where.empty() && static_cast<unsigned char>(where.front()) < 0x80;
  std::string sentence = latin ? "无法写入 " : "无法写入";
  sentence.append(where).append("：").append(Reason(error));
  return sentence;
}

platform::Failure WriteFailure(std::string_view where, int error) {
  return platform::MakeFailure(platform::FailureKind::kWrite, WriteFailureSentence(where, error),
                               std::string(where));
}

}  // namespace shengxia::synthesis
