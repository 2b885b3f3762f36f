// The message SDK's share of a handler's pass, for the pass's contract
// floor: the messages one real pass sends are recorded (decoded), and
// Replay makes them again with msgkit, every value split and typed
// beforehand (texts, integers, numbers, characters, nested record sets by
// column type), each message packed, encoded and handed to the data
// callback as the handler hands it. The calls are kept as a flat list and
// their texts side by side in one buffer, so that the replay reads its
// values as a handler reads them from a file's bytes. What the handler adds to this is its
// own reading and splitting of the file.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "msgkit/decoder.h"
#include "plugin/services/host_services.h"
#include "sdk/host_api.h"
#include "sdk/msgkit_api.h"

namespace bench_support {

class SdkReplay {
 public:
  SdkReplay() : message_(NewESBMessage(0)) {
    if (message_ != nullptr) message_->AddReference();
  }
  ~SdkReplay() {
    for (sdk::IPacker* packer : packers_) packer->Release();
    if (message_ != nullptr) message_->Release();
  }
  SdkReplay(const SdkReplay&) = delete;
  SdkReplay& operator=(const SdkReplay&) = delete;

  // Runs pass with a data callback that records every message it sends;
  // false when one does not decode (nothing is kept then). The data
  // callback is left unregistered.
  template <typename Pass>
  bool Record(Pass&& pass) {
    StartRecording();
    plugin::RegisterCallback(sdk::kCallbackData, reinterpret_cast<void*>(&RecordingCallback));
    pass();
    plugin::RegisterCallback(sdk::kCallbackData, nullptr);
    return StopRecording();
  }

  // The same for a pass made through another module's registration: the
  // messages handed to RecordingCallback between the two calls are kept;
  // StopRecording answers as Record does.
  void StartRecording() {
    ops_.clear();
    arena_.clear();
    messages_ = 0;
    Recording() = this;
    failed_ = false;
  }
  bool StopRecording() {
    Recording() = nullptr;
    if (failed_) {
      ops_.clear();
      messages_ = 0;
    }
    return !failed_ && message_ != nullptr;
  }
  static int VM_WINAPI RecordingCallback(const void* bytes, int length, int a, int b, int c) {
    return RecordOne(bytes, length, a, b, c);
  }

  size_t messages() const { return messages_; }

  // Every recorded message made again and handed to data; the number of
  // messages encoded.
  size_t Replay(sdk::DataCallback data) {
    size_t sent = 0;
    for (const Op& op : ops_) {
      sdk::IPacker* packer = packers_[op.depth];
      const char* text = arena_.data() + op.offset;
      switch (op.code) {
        case Code::kStart:
          packer->StartPacking();
          break;
        case Code::kDefine:
          packer->DefineField(text, op.type, op.integer, op.scale);
          break;
        case Code::kText:
          packer->PutString(text);
          break;
        case Code::kChar:
          packer->PutChar(op.type);
          break;
        case Code::kInteger:
          packer->PutInteger(op.integer);
          break;
        case Code::kDouble:
          packer->PutDouble(op.number);
          break;
        case Code::kRaw:
          packer->PutRaw(text, op.integer);
          break;
        case Code::kNested: {
          sdk::IPacker* inner = packers_[op.depth + 1];
          packer->PutRaw(inner->GetPackedBuffer(), inner->GetPackedLength());
          break;
        }
        case Code::kFinish:
          packer->FinishPacking();
          break;
        case Code::kSend: {
          message_->PrepareMessage(0, op.integer);
          if (op.scale != 0) {
            message_->GetItem(sdk::kTagBusinessData)
                ->SetItemRaw(packer->GetPackedBuffer(), packer->GetPackedLength());
          }
          int length = 0;
          const void* bytes = message_->GetEncodedBuffer(&length);
          if (bytes == nullptr || length <= 0) break;
          data(bytes, length, 0, 0, 1);
          ++sent;
          break;
        }
      }
    }
    return sent;
  }

 private:
  // The calls, in the order they are made; texts and names are kept one
  // after the other in arena_, each with its NUL, as a file's bytes are.
  enum class Code : unsigned char {
    kStart,
    kDefine,
    kText,
    kChar,
    kInteger,
    kDouble,
    kRaw,
    kNested,
    kFinish,
    kSend
  };
  struct Op {
    Code code = Code::kStart;
    unsigned char depth = 0;  // the packer: 0 the message's set, 1 a set nested in it
    char type = 0;            // kDefine: the column's type; kChar: the value
    int32_t integer = 0;      // kDefine: width; kInteger; kRaw: length; kSend: function
    int32_t scale = 0;        // kDefine; kSend: 1 when there is a record set
    uint32_t offset = 0;      // into arena_
    double number = 0;        // kDouble
  };

  static SdkReplay*& Recording() {
    static SdkReplay* recording = nullptr;
    return recording;
  }

  static int VM_WINAPI RecordOne(const void* bytes, int length, int, int, int) {
    SdkReplay* self = Recording();
    msgkit::Message message;
    if (self == nullptr || length <= 0 ||
        msgkit::DecodeMessage(bytes, static_cast<size_t>(length), &message) !=
            msgkit::DecodeStatus::kOk ||
        !message.function) {
      if (self != nullptr) self->failed_ = true;
      return 0;
    }
    if (message.data && !self->Compile(*message.data, 0)) {
      self->failed_ = true;
      return 0;
    }
    Op send;
    send.code = Code::kSend;
    send.integer = *message.function;
    send.scale = message.data ? 1 : 0;
    self->ops_.push_back(send);
    ++self->messages_;
    return 0;
  }

  uint32_t Keep(const std::string& bytes) {
    const uint32_t offset = static_cast<uint32_t>(arena_.size());
    arena_.append(bytes).push_back('\0');
    return offset;
  }

  // The calls that pack set with the packer of depth; a nested set is packed
  // first, with the packer below (one nested set per set at most, as the
  // module's messages have).
  bool Compile(const msgkit::RecordSet& set, unsigned char depth) {
    if (depth >= kMaxDepth) return false;
    while (packers_.size() <= depth + 1u) {
      sdk::IPacker* packer = NewPacker(sdk::kPackerVersion);
      if (packer == nullptr) return false;
      packer->AddReference();
      packers_.push_back(packer);
    }
    Op op;
    op.depth = depth;
    op.code = Code::kStart;
    const size_t start = ops_.size();
    ops_.push_back(op);
    for (const msgkit::Column& column : set.columns) {
      op.code = Code::kDefine;
      op.type = column.type;
      op.integer = column.width;
      op.scale = column.scale;
      op.offset = Keep(column.name);
      ops_.push_back(op);
    }
    op = Op();
    op.depth = depth;
    int nested_sets = 0;
    for (const std::vector<msgkit::Value>& row : set.rows) {
      for (const msgkit::Value& value : row) {
        op.offset = 0;
        switch (value.type) {
          case 'C':
            op.code = Code::kChar;
            op.type = value.bytes.empty() ? '\0' : value.bytes[0];
            break;
          case 'I':
            op.code = Code::kInteger;
            op.integer = value.integer;
            break;
          case 'F':
            op.code = Code::kDouble;
            op.number = value.number;
            break;
          case 'R':
            if (value.nested) {
              // The nested set's calls go before this set's start; a second
              // one would need a packer of its own.
              if (++nested_sets > 1) return false;
              std::vector<Op> outer(ops_.begin() + static_cast<std::ptrdiff_t>(start), ops_.end());
              ops_.resize(start);
              if (!Compile(*value.nested, static_cast<unsigned char>(depth + 1))) return false;
              ops_.insert(ops_.end(), outer.begin(), outer.end());
              op.code = Code::kNested;
            } else {
              op.code = Code::kRaw;
              op.integer = static_cast<int32_t>(value.bytes.size());
              op.offset = Keep(value.bytes);
            }
            break;
          default:
            op.code = Code::kText;
            op.offset = Keep(value.bytes);
            break;
        }
        ops_.push_back(op);
      }
    }
    op = Op();
    op.depth = depth;
    op.code = Code::kFinish;
    ops_.push_back(op);
    return true;
  }

  static constexpr unsigned char kMaxDepth = 4;
  sdk::IESBMessage* message_;
  std::vector<sdk::IPacker*> packers_;
  std::vector<Op> ops_;
  std::string arena_;
  size_t messages_ = 0;
  bool failed_ = false;
};

}  // namespace bench_support
