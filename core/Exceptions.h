#pragma once

// The program's errors. Handlers raise them; the one guard through which Qt enters program
// code catches them and shows the error box (app/Guard.h). They never unwind through Qt frames.

#include <exception>
#include <string>
#include <utility>

namespace ravelmark {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    // The message in the program's byte strings (file names keep their bytes).
    [[nodiscard]] const std::string& Message() const noexcept { return message_; }
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
    // Printed by the start-up failure box, as the class name of the error.
    [[nodiscard]] virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

#define RAVELMARK_EXCEPTION(Name, Base)                                                            \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        [[nodiscard]] const char* ClassName() const noexcept override { return #Name; }            \
    }

RAVELMARK_EXCEPTION(EConvertError, Exception);
RAVELMARK_EXCEPTION(EStreamError, Exception);
RAVELMARK_EXCEPTION(EFCreateError, EStreamError);
RAVELMARK_EXCEPTION(EWriteError, EStreamError);
RAVELMARK_EXCEPTION(EInvalidPath, Exception);
RAVELMARK_EXCEPTION(EShellTreeError, Exception);
// A picture whose JPEG data libjpeg refuses.
RAVELMARK_EXCEPTION(EJPEG, Exception);
// The user stopped a walk before it ended: the nodes listed so far stay.
RAVELMARK_EXCEPTION(EStopped, Exception);

#undef RAVELMARK_EXCEPTION

} // namespace ravelmark
