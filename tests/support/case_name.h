// Readable names for parameterised test cases: the case's own description.
#pragma once

#include <cctype>
#include <string>

namespace velt::test {

// "sliceMbs keeps 31:29 and 15:0" -> "sliceMbs_keeps_31_29_and_15_0"
inline std::string caseName(const char *what)
{
    std::string name;
    for (const char *p = what; *p; ++p) {
        const bool word = std::isalnum(static_cast<unsigned char>(*p)) != 0;
        if (word) name += *p;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// For INSTANTIATE_TEST_SUITE_P over records with a `what` member.
struct ByWhat {
    template <typename Info>
    std::string operator()(const Info &info) const
    {
        return caseName(info.param.what);
    }
};

}  // namespace velt::test
