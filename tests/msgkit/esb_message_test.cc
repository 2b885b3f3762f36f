// The ESB message through the real factory: items by tag, PrepareMessage,
// the encoding and its reuse across messages.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/msgkit/msgkit_test_util.h"

namespace {

using msgkit::DecodeStatus;
using msgkit::Item;
using msgkit::Message;
using msgkit_testing::Encoded;
using msgkit_testing::MakeMessage;
using msgkit_testing::MakePacker;
using msgkit_testing::Packed;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// decode the test is marked failed but goes on with the returned message, so callers assert on
// sizes before indexing.
Message DecodeEncoded(sdk::IESBMessage* esb) {
  const std::string bytes = Encoded(esb);
  Message message;
  const DecodeStatus status = msgkit::DecodeMessage(bytes.data(), bytes.size(), &message);
  EXPECT_EQ(status, DecodeStatus::kOk) << msgkit::DecodeStatusName(status);
  return message;
}

TEST(MsgkitMessage, PlaceholderSlotsReturnMinusOne) {
  auto message = MakeMessage();
  EXPECT_EQ(message->Reserved0(), -1);
  EXPECT_EQ(message->Reserved4(), -1);
  EXPECT_EQ(message->Reserved6(), -1);
  EXPECT_EQ(message->Reserved7(), -1);
  sdk::IESBItem* item = message->GetItem(1);
  EXPECT_EQ(item->Reserved0(), -1);
  EXPECT_EQ(item->Reserved4(), -1);
  EXPECT_EQ(item->Reserved7(), -1);
}

TEST(MsgkitMessage, ItemsAreKeptByTagAndEncodedInTagOrder) {
  auto message = MakeMessage();
  // The first GetItem for a tag creates the item, and later calls return the same pointer. Items
  // are created here as 8, -3, 99 and 5 but must be encoded as -3, 5, 8: tags sort as signed
  // numbers, and an unsigned order would put -3 last.
  sdk::IESBItem* data = message->GetItem(sdk::kTagBusinessData);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(message->GetItem(sdk::kTagBusinessData), data);
  sdk::IESBItem* negative = message->GetItem(-3);
  ASSERT_NE(negative, nullptr);
  sdk::IESBItem* unused = message->GetItem(99);  // created, never set: not encoded
  ASSERT_NE(unused, nullptr);
  EXPECT_EQ(data->SetItemRaw("abc", 3), 0);
  EXPECT_EQ(message->GetItem(sdk::kTagFunction)->SetItemInteger(112205, 0), 0);
  EXPECT_EQ(negative->SetItemInteger(-1, 7), 0);

  const Message decoded = DecodeEncoded(message.get());
  ASSERT_EQ(decoded.items.size(), 3u);
  EXPECT_EQ(decoded.items[0].tag, -3);
  EXPECT_EQ(decoded.items[0].kind, Item::Kind::kInteger);
  EXPECT_EQ(decoded.items[0].integer, -1);
  EXPECT_EQ(decoded.items[0].index, 7);
  EXPECT_EQ(decoded.items[1].tag, sdk::kTagFunction);
  EXPECT_EQ(decoded.items[2].tag, sdk::kTagBusinessData);
  EXPECT_EQ(decoded.items[2].kind, Item::Kind::kRaw);
  EXPECT_EQ(decoded.items[2].raw, "abc");
  ASSERT_TRUE(decoded.function.has_value());
  EXPECT_EQ(*decoded.function, 112205);
  // "abc" is no record set.
  EXPECT_FALSE(decoded.data.has_value());
  EXPECT_EQ(decoded.data_status, DecodeStatus::kBadMagic);
}

TEST(MsgkitMessage, EmptyMessageEncodesWithoutItems) {
  auto message = MakeMessage();
  // Starts at -1 so that the check below shows the call wrote a length. Even without items there
  // is a header, so the length is above zero.
  int length = -1;
  ASSERT_NE(message->GetEncodedBuffer(&length), nullptr);
  EXPECT_GT(length, 0);
  EXPECT_NE(message->GetEncodedBuffer(nullptr), nullptr);  // a null length pointer is allowed
  const Message decoded = DecodeEncoded(message.get());
  EXPECT_TRUE(decoded.items.empty());
  EXPECT_FALSE(decoded.function.has_value());
  EXPECT_FALSE(decoded.data.has_value());
}

TEST(MsgkitMessage, PrepareMessageClearsItemsAndSetsTheFunction) {
  auto message = MakeMessage();
  // Two items are set so that both effects can be seen: a refused PrepareMessage keeps both, and
  // an accepted one leaves the function alone.
  message->GetItem(sdk::kTagBusinessData)->SetItemRaw("old", 3);
  message->GetItem(40)->SetItemInteger(4, 0);
  EXPECT_EQ(message->PrepareMessage(1, 999), -1);  // unknown kind: nothing changes
  EXPECT_EQ(DecodeEncoded(message.get()).items.size(), 2u);

  sdk::IESBItem* kept = message->GetItem(40);
  ASSERT_EQ(message->PrepareMessage(0, 112229), 0);
  Message decoded = DecodeEncoded(message.get());
  ASSERT_EQ(decoded.items.size(), 1u);
  EXPECT_EQ(decoded.items[0].tag, sdk::kTagFunction);
  EXPECT_EQ(decoded.items[0].integer, 112229);
  EXPECT_EQ(decoded.items[0].index, 0);
  // Item pointers stay valid across PrepareMessage.
  EXPECT_EQ(message->GetItem(40), kept);
  // The object for tag 40 survived but its value was cleared, so it was missing from the encoding.
  // Setting it through the old pointer brings it back, after the function in tag order.
  kept->SetItemInteger(8, 1);
  decoded = DecodeEncoded(message.get());
  ASSERT_EQ(decoded.items.size(), 2u);
  EXPECT_EQ(decoded.items[1].integer, 8);
}

TEST(MsgkitMessage, ItemArgumentsAtTheEdges) {
  auto message = MakeMessage();
  sdk::IESBItem* item = message->GetItem(sdk::kTagBusinessData);
  EXPECT_EQ(item->SetItemRaw(nullptr, 10), 0);  // null data: no bytes
  Message decoded = DecodeEncoded(message.get());
  ASSERT_EQ(decoded.items.size(), 1u);
  EXPECT_EQ(decoded.items[0].raw, "");
  // A negative length is refused and the earlier value, an item with no bytes, stays. That item is
  // still encoded, since setting it to nothing differs from not setting it.
  EXPECT_EQ(item->SetItemRaw("abc", -1), -1);
  decoded = DecodeEncoded(message.get());
  ASSERT_EQ(decoded.items.size(), 1u);
  EXPECT_EQ(decoded.items[0].raw, "");
  // An integer where the record set belongs.
  item->SetItemInteger(1, 0);
  // The same item object changes from raw to integer. The message itself decodes, and data_status
  // reports kBadType for the item.
  decoded = DecodeEncoded(message.get());
  EXPECT_FALSE(decoded.data.has_value());
  EXPECT_EQ(decoded.data_status, DecodeStatus::kBadType);
}

TEST(MsgkitMessage, EncodingFollowsEveryChange) {
  auto message = MakeMessage();
  message->PrepareMessage(0, 1);
  // Held as a copy, so a later encoding cannot alter what it is compared with.
  const std::string first = Encoded(message.get());
  EXPECT_EQ(Encoded(message.get()), first);  // unchanged: the same bytes
  message->GetItem(sdk::kTagFunction)->SetItemInteger(2, 0);
  const std::string second = Encoded(message.get());
  EXPECT_NE(second, first);
  EXPECT_EQ(DecodeEncoded(message.get()).function.value_or(0), 2);
}

// The items a message should hold, and their encoding spelled out from the
// format: header, then the items in tag order.
struct ExpectedItems {
  struct Entry {
    // Decides which fields count: a raw entry is encoded from bytes, any other from integer and
    // index.
    bool raw = false;
    int32_t integer = 0;
    int32_t index = 0;
    std::string bytes;
  };
  // Ordered by signed tag, which is the order the format requires, so -4 comes before 1.
  std::map<int32_t, Entry> items;

  static void U32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  // Built without the encoder, so an error there cannot hide in the expected bytes. An integer
  // item takes 4 + 1 + 4 + 4 = 13 bytes and a raw one 9 plus its data: a lone "abc" gives 16 + 12
  // = 28 in total.
  std::string Encoding() const {
    std::string body;
    for (const auto& [tag, entry] : items) {
      U32(&body, static_cast<uint32_t>(tag));
      body.push_back(entry.raw ? 'R' : 'I');
      if (entry.raw) {
        U32(&body, static_cast<uint32_t>(entry.bytes.size()));
        body += entry.bytes;
      } else {
        U32(&body, static_cast<uint32_t>(entry.integer));
        U32(&body, static_cast<uint32_t>(entry.index));
      }
    }
    std::string all = "MKES";
    // The explicit size 4 keeps the zero bytes, which would otherwise end the string after the
    // version's first byte.
    all += std::string("\x01\x00\x00\x00", 4);
    U32(&all, static_cast<uint32_t>(16 + body.size()));
    U32(&all, static_cast<uint32_t>(items.size()));
    return all + body;
  }
};

// The encoding is written around a single raw item's bytes where it can be
// and gathered otherwise; every shape, and every move between shapes, must
// give the bytes the format spells out.
TEST(MsgkitMessage, EveryShapeOfMessageEncodesToItsSpelledOutBytes) {
  auto message = MakeMessage();
  ExpectedItems expected;
  // Changes the message and the expected items together; a step that touches one without the other
  // makes the later steps fail too. The tag doubles as the index, so a swapped index would be
  // noticed.
  auto set_integer = [&](int32_t tag, int32_t value) {
    message->GetItem(tag)->SetItemInteger(value, tag);
    expected.items[tag] = ExpectedItems::Entry{false, value, tag, ""};
  };
  auto set_raw = [&](int32_t tag, const std::string& bytes) {
    message->GetItem(tag)->SetItemRaw(bytes.data(), static_cast<int>(bytes.size()));
    expected.items[tag] = ExpectedItems::Entry{true, 0, 0, bytes};
  };
  // Mirrors PrepareMessage: the other items go and the function is left with index 0.
  auto prepare = [&](int function) {
    message->PrepareMessage(0, function);
    expected.items.clear();
    expected.items[sdk::kTagFunction] = ExpectedItems::Entry{false, function, 0, ""};
  };
  // Longer than 65535, so the length needs its third byte: 70000 is 0x11170, written as 70 11 01
  // 00.
  const std::string large(70000, 'L');
  // The steps run in order on one message, and each starts from what the earlier ones left, so
  // moving or removing one changes the shapes that follow.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"one raw item", [&] { set_raw(8, "abc"); }},
      {"function after the data (sending as the ETF reader does)", [&] { set_integer(5, 112206); }},
      {"a larger raw item", [&] { set_raw(8, large); }},
      {"a smaller one", [&] { set_raw(8, "xy"); }},
      {"integer items after the raw one",
       [&] {
         set_integer(9, -1);
         set_integer(12, 7);
       }},
      {"an empty raw item", [&] { set_raw(8, ""); }},
      {"prepare drops the items after it",
       [&] {
         prepare(112229);
         set_raw(8, large);
       }},
      {"seven integer items before the raw one",
       [&] {
         // Tag 5 already holds the function and is overwritten, so seven integer items come before
         // tag 8. The next step adds -4 as the eighth, and the one after turns tag 3 from integer
         // into raw, which makes two raw items.
         for (int32_t tag = 1; tag <= 7; ++tag) set_integer(tag, tag * 10);
       }},
      {"an eighth before it", [&] { set_integer(-4, 4); }},
      {"a second raw item", [&] { set_raw(3, "second"); }},
      {"back to one raw item",
       [&] {
         prepare(1);
         set_raw(8, "one");
       }},
      {"the message's own encoding as the raw bytes",
       [&] {
         int length = 0;
         const void* own = message->GetEncodedBuffer(&length);
         // Copied before the item is set, because own points into the message's encoding and a
         // later encoding may overwrite it. The item in turn must keep the old bytes: they are 16
         // + 13 + 12 = 41 long here, and the new encoding that contains them is 79.
         const std::string copy(static_cast<const char*>(own), static_cast<size_t>(length));
         message->GetItem(8)->SetItemRaw(own, length);
         expected.items[8] = ExpectedItems::Entry{true, 0, 0, copy};
       }},
      {"a raw item without integer items",
       [&] {
         message->PrepareMessage(0, 1);
         // Turns the prepared function from integer to raw, leaving a message whose one item is
         // raw and not under the data tag.
         message->GetItem(sdk::kTagFunction)->SetItemRaw("f", 1);
         expected.items.clear();
         expected.items[sdk::kTagFunction] = ExpectedItems::Entry{true, 0, 0, "f"};
       }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    const std::string bytes = Encoded(message.get());
    // The sizes are compared on their own, and the bytes below as a plain true or false, so a
    // mismatch does not print 70000 characters.
    EXPECT_EQ(bytes.size(), expected.Encoding().size());
    EXPECT_TRUE(bytes == expected.Encoding());
    EXPECT_EQ(Encoded(message.get()), bytes);  // asked again, unchanged
  }
}

// One packer and one message reused as the handlers do, message after
// message, with records of changing size.
TEST(MsgkitMessage, PackerAndMessageReusedAcrossMessages) {
  auto busi = MakePacker();
  auto outer = MakePacker();
  auto message = MakeMessage();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Gives 0, 10, 20, 0, 40 and 50 rows, so the buffers both grow and shrink to nothing, and
    // left-over rows would show.
    const int rows = round % 3 == 0 ? 0 : 10 * round;
    busi->StartPacking();
    busi->DefineField("stock_code", 'S', 255, 4);
    busi->DefineField("amount", 'I', 255, 4);
    for (int row = 0; row < rows; ++row) {
      busi->PutString(std::to_string(600000 + row).c_str());
      busi->PutInteger(row * round);
    }
    busi->FinishPacking();
    // busi has to be finished first, as its length becomes the width of busi_data and its buffer
    // the raw value. It is not started again until the next round.
    outer->StartPacking();
    outer->DefineField("stock_code", 'S', 255, 4);
    outer->DefineField("busi_data", 'R', busi->GetPackedLength(), 4);
    outer->PutString("510050");
    outer->PutRaw(busi->GetPackedBuffer(), busi->GetPackedLength());
    outer->FinishPacking();
    if (round % 2 == 0) {  // both ways of sending
      message->PrepareMessage(0, 112206);
      message->GetItem(sdk::kTagBusinessData)
          ->SetItemRaw(outer->GetPackedBuffer(), outer->GetPackedLength());
    } else {
      // Odd rounds skip PrepareMessage, so both items are still set from the round before and must
      // be replaced by tag.
      message->GetItem(sdk::kTagBusinessData)
          ->SetItemRaw(outer->GetPackedBuffer(), outer->GetPackedLength());
      message->GetItem(sdk::kTagFunction)->SetItemInteger(112205 + round, 0);
    }
    const Message decoded = DecodeEncoded(message.get());
    EXPECT_EQ(decoded.function.value_or(0), round % 2 == 0 ? 112206 : 112205 + round);
    ASSERT_TRUE(decoded.data.has_value());
    const msgkit::Value& busi_data = decoded.data->rows.at(0).at(1);
    EXPECT_EQ(decoded.data->columns.at(1).width, static_cast<int32_t>(busi_data.bytes.size()));
    ASSERT_TRUE(busi_data.nested);
    ASSERT_EQ(busi_data.nested->rows.size(), static_cast<size_t>(rows));
    if (rows > 0) {
      // In round 5 the last of 50 rows holds "600049" and 49 * 5 = 245. Checking the last row
      // shows that the set was not cut short.
      EXPECT_EQ(busi_data.nested->rows.back()[0].bytes, std::to_string(600000 + rows - 1));
      EXPECT_EQ(busi_data.nested->rows.back()[1].integer, (rows - 1) * round);
    }
  }
}

}  // namespace
