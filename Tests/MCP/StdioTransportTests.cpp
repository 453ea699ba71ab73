#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "MCP/StdioTransport.hpp"
#include "TemporaryFolder.hpp"

namespace tolvo::mcp {
namespace {

using nlohmann::json;

Server echoServer() {
    Server server({"demo", "1"}, std::nullopt, json::object());
    server.registerHandler("echo", [](const json& params) { return params; });
    return server;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class StdioTransportTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& content) {
        const auto path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    testing::TemporaryFolder folder;
    Server server = echoServer();
    std::ostringstream diagnostics;
};

TEST_F(StdioTransportTest, AnswersEachLineAndEndsCleanlyAtEndOfInput) {
    const std::string big(3 * 1024 * 1024, 'v'); // spans many reads
    const auto input = write("in",
                             "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n"
                             "\n"
                             "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                             "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"echo\",\"params\":{\"v\":\"" +
                                 big +
                                 "\"}}\n"
                                 "oops\n"
                                 "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}"); // no line feed: not a message
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open((folder.path() / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);

    EXPECT_EQ(serveStdio(server, in, out, diagnostics), EXIT_SUCCESS);
    ::close(in);
    ::close(out);

    EXPECT_EQ(readFile(folder.path() / "out"),
              "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
              "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"v\":\"" +
                  big +
                  "\"}}\n"
                  "{\"error\":{\"code\":-32700,\"message\":\"Parse error: Invalid JSON\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
    EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(StdioTransportTest, UnusableDescriptorsAreReportedWithAFailureStatus) {
    const auto file = write("file", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
    const int readable = ::open(file.c_str(), O_RDONLY);
    const int writable = ::open(file.c_str(), O_WRONLY | O_APPEND);
    const int directory = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    ::close(closed[0]);
    ::close(closed[1]);

    struct Case {
        int in;
        int out;
        const char* report;
    };
    const Case cases[] = {
        {closed[0], writable, "Cannot use standard input: Bad file descriptor"},
        {writable, writable, "Cannot use standard input: it is not open for reading"},
        {directory, writable, "Cannot read standard input: Is a directory"},
        {readable, closed[1], "Cannot use standard output: Bad file descriptor"},
        {readable, readable, "Cannot use standard output: it is not open for writing"},
    };
    for (const Case& c : cases) {
        std::ostringstream report;
        EXPECT_EQ(serveStdio(server, c.in, c.out, report), EXIT_FAILURE) << c.report;
        EXPECT_EQ(report.str(), std::string(c.report) + "\n");
    }
    ::close(readable);
    ::close(writable);
    ::close(directory);
}

TEST_F(StdioTransportTest, AReaderThatGoesAwayEndsServingWithoutKillingTheProcess) {
    const auto input = write("in", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
    const int in = ::open(input.c_str(), O_RDONLY);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    ::close(output[0]);

    // Without SIGPIPE ignored this write would end the test program.
    EXPECT_EQ(serveStdio(server, in, output[1], diagnostics), EXIT_FAILURE);
    EXPECT_EQ(diagnostics.str(), "Cannot write standard output: Broken pipe\n");
    ::close(in);
    ::close(output[1]);
}

TEST_F(StdioTransportTest, NonBlockingDescriptorsInheritedFromTheParentWork) {
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    ::fcntl(input[0], F_SETFL, O_NONBLOCK);
    ::fcntl(output[1], F_SETFL, O_NONBLOCK);

    // More answers than the pipe holds, so writing has to wait for the reader too.
    const std::string request =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"echo\",\"params\":{\"v\":\"" + std::string(1000, 'x') + "\"}}\n";
    constexpr int requests = 300;
    std::thread writer([&] {
        for (int i = 0; i < requests; ++i)
            EXPECT_EQ(::write(input[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
        ::close(input[1]);
    });
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(output[0], chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<std::size_t>(n));
    });

    EXPECT_EQ(serveStdio(server, input[0], output[1], diagnostics), EXIT_SUCCESS);
    ::close(output[1]);
    writer.join();
    reader.join();
    ::close(input[0]);
    ::close(output[0]);

    const std::string answer = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"v\":\"" + std::string(1000, 'x') + "\"}}\n";
    EXPECT_EQ(received.size(), answer.size() * requests);
    EXPECT_EQ(received.substr(0, answer.size()), answer);
    EXPECT_EQ(diagnostics.str(), "");
}

} // namespace
} // namespace tolvo::mcp
