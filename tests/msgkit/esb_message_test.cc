// The ESB message through the real factory: items by tag, PrepareMessage,
// the encoding and its reuse across messages.
#include <string>

#include "tests/msgkit/msgkit_test_util.h"

namespace {

using msgkit::DecodeStatus;
using msgkit::Item;
using msgkit::Message;
using msgkit_testing::Encoded;
using msgkit_testing::MakeMessage;
using msgkit_testing::MakePacker;
using msgkit_testing::Packed;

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
  EXPECT_EQ(item->SetItemRaw("abc", -1), -1);
  decoded = DecodeEncoded(message.get());
  ASSERT_EQ(decoded.items.size(), 1u);
  EXPECT_EQ(decoded.items[0].raw, "");
  // An integer where the record set belongs.
  item->SetItemInteger(1, 0);
  decoded = DecodeEncoded(message.get());
  EXPECT_FALSE(decoded.data.has_value());
  EXPECT_EQ(decoded.data_status, DecodeStatus::kBadType);
}

TEST(MsgkitMessage, EncodingFollowsEveryChange) {
  auto message = MakeMessage();
  message->PrepareMessage(0, 1);
  const std::string first = Encoded(message.get());
  EXPECT_EQ(Encoded(message.get()), first);  // unchanged: the same bytes
  message->GetItem(sdk::kTagFunction)->SetItemInteger(2, 0);
  const std::string second = Encoded(message.get());
  EXPECT_NE(second, first);
  EXPECT_EQ(DecodeEncoded(message.get()).function.value_or(0), 2);
}

// One packer and one message reused as the handlers do, message after
// message, with records of changing size.
TEST(MsgkitMessage, PackerAndMessageReusedAcrossMessages) {
  auto busi = MakePacker();
  auto outer = MakePacker();
  auto message = MakeMessage();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const int rows = round % 3 == 0 ? 0 : 10 * round;
    busi->StartPacking();
    busi->DefineField("stock_code", 'S', 255, 4);
    busi->DefineField("amount", 'I', 255, 4);
    for (int row = 0; row < rows; ++row) {
      busi->PutString(std::to_string(600000 + row).c_str());
      busi->PutInteger(row * round);
    }
    busi->FinishPacking();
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
      EXPECT_EQ(busi_data.nested->rows.back()[0].bytes, std::to_string(600000 + rows - 1));
      EXPECT_EQ(busi_data.nested->rows.back()[1].integer, (rows - 1) * round);
    }
  }
}

}  // namespace
