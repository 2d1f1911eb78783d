// Inputs from outside that once broke a piece of the backend, each kept as a case of that piece's
// table: they came from fuzzing (fuzz/), and each must now be handled soundly.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "multipart.hpp"
#include "sse.hpp"

using namespace korvi_test;

TEST(OutsideInputs, AnEventNameNeverBreaksItsFrame) {
  const struct {
    std::string name, read_back;
  } cases[] = {
      {"task_event", "task_event"},
      {"ev\nli\n", "evli"},  // a blank line inside the name ended the event early
      {"step\r\nid: 99", "stepid: 99"},
      {"a\n\ndata: {\"forged\":true}", "adata: {\"forged\":true}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json data = {{"text", "line one\nline two"}};
    const auto frames = read_sse(korvi_api::sse_event(7, c.name, data));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, "7");
    EXPECT_EQ(frames[0].event, c.read_back);
    EXPECT_EQ(frames[0].data, data);
  }
}

// Run in the checked build (address sanitizer), a body libsoup once read past shows up at once.
TEST(OutsideInputs, MultipartBodiesAreReadWithinTheirBytes) {
  const std::string type = "multipart/form-data; boundary=korvi-boundary";
  const struct {
    const char* what;
    std::string body;
    std::vector<std::string> datas;  // empty: refused
  } cases[] = {
      {"an upload as the page sends it",
       "--korvi-boundary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\nhello\r\n"
       "--korvi-boundary--\r\n",
       {"hello"}},
      // The last part's headers never end: its header text was searched past the body's end.
      {"a part whose headers never end",
       "--korvi-boundary\r\nA: b\r\n\r\nx\r\n--korvi-boundary\r\nA: b\r\n--korvi-boundary--\r\n", {}},
      {"an empty field", "--korvi-boundary\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\r\n--korvi-boundary--\r\n",
       {""}},
      // The blank line after the headers is the boundary's own line break: the part was measured
      // as ending before it began, and reading it failed the whole request.
      {"headers that end on the boundary",
       "--korvi-boundary\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n--korvi-boundary--\r\n", {}},
      {"the same part cut off", "--korvi-boundary\r\nA: b\r\n\r\nx\r\n--korvi-boundary\r\nContent-\n\res", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto parts = korvi_api::parse_multipart(type, c.body);
    std::vector<std::string> datas;
    if (parts)
      for (const auto& p : *parts) datas.push_back(p.data);
    EXPECT_EQ(datas, c.datas);
  }
}
