#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace tolvo::testing {

// The answer of a call that hands its result to a continuation (a screen's write, which answers at
// once while nobody else holds the store's lock), for tests that expect it at once. A call that has
// not answered yet fails the test and gives a default result.
template <class Result, class Call>
Result answered(Call&& call) {
    std::optional<Result> answer;
    std::forward<Call>(call)([&answer](const Result& result) { answer = result; });
    EXPECT_TRUE(answer.has_value()) << "no answer yet";
    return answer.value_or(Result{});
}

} // namespace tolvo::testing
