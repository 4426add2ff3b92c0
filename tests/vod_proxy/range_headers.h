/*
 * Builds the httplib headers for one Range value, passed unchanged, such as "bytes=0-99".
 */
#pragma once

#include <httplib.h>

#include <string>

namespace korvid::vod_proxy::test {

inline httplib::Headers range(const std::string& value)
{
    return {{"Range", value}};
}

}  // namespace korvid::vod_proxy::test
