/*
 * Decodes ONNX models and tensors straight from protobuf wire bytes, without generated classes,
 * into cases that the operator tests can run. A Message splits one buffer into its fields, and
 * nested messages stay strings until another Message is built from them, so a model is opened
 * layer by layer: graph, node, then attributes and tensors. ListOnnxCases sorts the one-node
 * models by operator, and ReadOnnxCase takes such a name and gathers the tensors and attributes.
 * The accessors of OnnxCase then look attributes up, with a fallback for absent ones.
 */
#include "tests/vexa/onnx/onnx_case.h"

#include <google/protobuf/io/coded_stream.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "vexa/utils/check.h"

namespace vexa::test {
namespace {

const std::filesystem::path kRoot = ONNX_TEST_DATA;

// The numbers of the fields that are read here.
constexpr int kModelGraph = 7;
constexpr int kGraphNode = 1, kGraphInitializer = 5, kGraphInput = 11;
constexpr int kValueName = 1;
constexpr int kNodeInput = 1, kNodeOpType = 4, kNodeAttribute = 5;
constexpr int kAttributeName = 1, kAttributeFloat = 2, kAttributeInt = 3, kAttributeText = 4,
              kAttributeTensor = 5, kAttributeInts = 8;
constexpr int kTensorDims = 1, kTensorType = 2, kTensorFloats = 4, kTensorName = 8, kTensorRaw = 9;

enum ElementType { kFloat = 1, kInt32 = 6, kInt64 = 7, kBool = 9, kFloat16 = 10, kDouble = 11 };

// A protocol buffer without its schema: the values of each field.
struct Message {
  explicit Message(const std::string& bytes) {
    enum WireType { kVarint = 0, kSized = 2, kFixed32 = 5 };
    google::protobuf::io::CodedInputStream stream(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size());
    // The low three bits of a tag are the wire type and the rest is the field, so 58 is field 7,
    // sized. ReadTag gives 0 at the end of the bytes, which ends the loop. Other wire types, such
    // as 64-bit fixed, fail the check below, as does a truncated value.
    while (const uint32_t tag = stream.ReadTag()) {
      const int field = tag >> 3;
      if (uint64_t value; (tag & 7) == kVarint && stream.ReadVarint64(&value)) {
        // A negative number, such as an axis of -1, arrives as 2^64 - 1 and becomes -1 again in
        // the signed list.
        numbers[field].push_back(value);
      } else if (uint32_t bits; (tag & 7) == kFixed32 && stream.ReadLittleEndian32(&bits)) {
        floats[field] = std::bit_cast<float>(bits);
      } else {
        int size = 0;
        VEXA_CHECK((tag & 7) == kSized && stream.ReadVarintSizeAsInt(&size) &&
                   stream.ReadString(&strings[field].emplace_back(), size));
      }
    }
  }

  // Gives the first value, and throws if the field is absent. The reference dies with the message,
  // so text taken from a temporary must be copied to be kept.
  const std::string& Only(int field) const { return strings.at(field).at(0); }

  std::map<int, std::vector<int64_t>> numbers;
  std::map<int, float> floats;
  std::map<int, std::vector<std::string>> strings;  // texts, bytes and nested messages
};

Message ReadMessage(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  VEXA_CHECK(file.is_open(), path);
  return Message(MakeString(file.rdbuf()));
}

Message ReadGraph(const std::filesystem::path& folder) {
  return Message(ReadMessage(folder / "model.onnx").Only(kModelGraph));
}

// Copies into a vector of Stored, which aligns the elements, and then converts each to Held: 16
// bytes of int64_t give two int32_t.
template <typename Stored, typename Held = Stored>
std::vector<Held> Elements(const std::string& bytes) {
  std::vector<Stored> stored(bytes.size() / sizeof(Stored));
  std::ranges::copy(bytes, reinterpret_cast<char*>(stored.data()));
  return {stored.begin(), stored.end()};
}

// Takes a copy because operator[] inserts missing fields: a scalar has no dims and so gets an
// empty shape.
TestTensor ToTensor(Message message) {
  const Shape& shape = message.numbers[kTensorDims];
  // Read lazily, since a tensor of an unhandled type may have no raw bytes, and Only would throw
  // before DT_INVALID could be returned.
  const auto bytes = [&] { return message.Only(kTensorRaw); };
  switch (message.numbers[kTensorType].at(0)) {
    case kFloat:
      return Floats(shape, Elements<float>(bytes()));
    case kDouble:
      return Floats(shape, Elements<double, float>(bytes()));
    case kFloat16:
      return TestTensor::Of(shape, Elements<uint16_t>(bytes()), DT_FLOAT16);
    case kInt32:
      return Ints(shape, Elements<int32_t>(bytes()));
    case kInt64:
      return Ints(shape, Elements<int64_t, int32_t>(bytes()));
    case kBool:
      return TestTensor::Of(shape, Elements<uint8_t>(bytes()));
    default:
      return {{}, DT_INVALID, {}};
  }
}

void AddAttribute(Message attribute, OnnxCase& test) {
  const std::string& name = attribute.Only(kAttributeName);
  // An empty list leaves no field behind, so it is not entered in ints and List gives its
  // fallback.
  for (const int field : {kAttributeInt, kAttributeInts}) {
    if (attribute.numbers.contains(field)) test.ints[name] = attribute.numbers[field];
  }
  if (attribute.floats.contains(kAttributeFloat)) {
    test.floats[name] = attribute.floats[kAttributeFloat];
  }
  if (attribute.strings.contains(kAttributeText)) test.texts[name] = attribute.Only(kAttributeText);
  if (attribute.strings.contains(kAttributeTensor)) {
    const Message tensor(attribute.Only(kAttributeTensor));
    // The floats must be packed into one sized field; a tensor that keeps them as raw bytes makes
    // Only throw.
    test.floats[name] = Elements<float>(tensor.Only(kTensorFloats)).at(0);
  }
}

template <typename Value>
Value ValueOr(const std::map<std::string, Value>& map, const std::string& key, Value fallback) {
  return map.contains(key) ? map.at(key) : fallback;
}

}  // namespace

Shape OnnxCase::List(const std::string& name, const Shape& fallback) const {
  return ValueOr(ints, name, fallback);
}

float OnnxCase::Float(const std::string& name, float fallback) const {
  return ValueOr(floats, name, fallback);
}

std::string OnnxCase::Text(const std::string& name, const std::string& fallback) const {
  return ValueOr(texts, name, fallback);
}

std::map<std::string, std::vector<std::string>> ListOnnxCases() {
  std::map<std::string, std::vector<std::string>> cases;
  for (const char* suite : {"node", "pytorch-converted", "pytorch-operator"}) {
    for (const auto& folder : std::filesystem::directory_iterator(kRoot / suite)) {
      const Message graph = ReadGraph(folder);
      if (graph.strings.at(kGraphNode).size() > 1) continue;
      cases[Message(graph.Only(kGraphNode)).Only(kNodeOpType)].push_back(suite /
                                                                         folder.path().filename());
    }
  }
  return cases;
}

OnnxCase ReadOnnxCase(const std::string& name) {
  Message graph = ReadGraph(kRoot / name);
  const auto file = [&](const char* role, size_t index) {
    return kRoot / name / "test_data_set_0" / MakeString(role, "_", index, ".pb");
  };

  // The files hold, in order, those of the graph's inputs that are no constants.
  std::map<std::string, TestTensor> values = {{"", {{}, DT_INVALID, {}}}};
  for (const std::string& bytes : graph.strings[kGraphInitializer]) {
    values[Message(bytes).Only(kTensorName)] = ToTensor(Message(bytes));
  }
  for (size_t files = 0; const std::string& bytes : graph.strings[kGraphInput]) {
    // A copy, because the temporary message is gone after this statement.
    const std::string input = Message(bytes).Only(kValueName);
    // The number advances only when a file is read: for inputs x, W and y with W an initializer, x
    // takes input_0 and y takes input_1.
    if (!values.contains(input)) values[input] = ToTensor(ReadMessage(file("input", files++)));
  }

  OnnxCase test;
  Message node(graph.Only(kGraphNode));
  // Follows the node's order, not the graph's, and throws for a name that is neither an
  // initializer nor a graph input.
  for (const std::string& input : node.strings[kNodeInput]) test.inputs.push_back(values.at(input));
  for (const std::string& bytes : node.strings[kNodeAttribute]) AddAttribute(Message(bytes), test);
  // The outputs are numbered from 0 without gaps; the first missing file ends them.
  for (size_t i = 0; std::filesystem::exists(file("output", i)); ++i) {
    test.outputs.push_back(ToTensor(ReadMessage(file("output", i))));
  }
  return test;
}

}  // namespace vexa::test
