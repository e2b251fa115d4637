// The outcome of a command that can fail: what the user is told, and what a
// log or a command-line user wants to know beyond that.
#pragma once

#include <string>
#include <utility>

namespace tphcq {

class Result {
public:
    static Result success() { return Result(true, {}, {}); }
    // message: the text shown to the user; detail: the cause, for logs and
    // the command line.
    static Result failure(std::string message, std::string detail = {})
    {
        return Result(false, std::move(message), std::move(detail));
    }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& message() const { return message_; }
    const std::string& detail() const { return detail_; }

private:
    Result(bool ok, std::string message, std::string detail)
        : ok_(ok), message_(std::move(message)), detail_(std::move(detail))
    {
    }
    bool ok_;
    std::string message_;
    std::string detail_;
};

}  // namespace tphcq
