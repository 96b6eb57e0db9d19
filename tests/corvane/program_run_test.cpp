// The renderer program as a process: a transfer it cannot render still gets its Result, and
// SIGTERM ends it with exit code 0.
#include "corvane/ProgramRoad.h"

namespace {

using namespace testing_support;

TEST_F(ProgramRoad, ATransferWithoutACameraGetsItsResultAndTermEndsTheRenderer) {
  // The instance name is what joins the two programs and also names the log file, so it has to be
  // the same in both argument lists and in the log path below.
  Program renderer(BuildFolder / "corvane",
                   {"--noui", "--disableskyspec", "--instance-name", "nocamera", "--bucket", "64x32"}, Environment(),
                   scratch / "corvane");
  ASSERT_TRUE(renderer.Started());
  Program client(BuildFolder / "tools/scene-client",
                 {"--scene", "quad", "--verbose", "--instance-name", "nocamera", "--image", (scratch / "none.png").string(),
                  "--no-camera", "--timeout", "60"},
                 Environment(), scratch / "client");
  EXPECT_EQ(client.Wait(90s), 0) << ReadFile(scratch / "client.err");
  EXPECT_NE(ReadFile(scratch / "client.err").find("Result received"), std::string::npos);
  // Sent only after the client has exited, so the signal meets a renderer that has already
  // answered the transfer.
  renderer.Signal(SIGTERM);
  EXPECT_EQ(renderer.Wait(15s), 0) << ReadFile(scratch / "corvane.err");
  EXPECT_EQ(ReadFile(scratch / "corvane.err"), "");
  // The client did ask for an image at this path, but without a camera none may be written.
  EXPECT_FALSE(fs::exists(scratch / "none.png"));
  const std::string log = ReadFile(Product() / "nocamera-log.txt");
  EXPECT_NE(log.find("Commandline parameters:\nCorvane launched with command-line: "), std::string::npos) << log;
}

}  // namespace
