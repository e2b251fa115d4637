// The draft reader on arbitrary bytes: whatever a damaged or hostile draft
// holds, reading it must return, neither crash nor hang.
#include "document/draft.h"

#include <opencv2/core/utility.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cv::setNumThreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto result = tphcq::decodeDraft(data, size);
    (void)result;
    return 0;
}
