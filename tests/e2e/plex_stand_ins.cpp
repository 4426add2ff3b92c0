#include "tests/e2e/plex_stand_ins.h"

#include <nlohmann/json.hpp>

namespace korvid::test {

PlexStandIns::PlexStandIns(const std::string& serverToken)
{
    using Json = nlohmann::ordered_json;
    account.start();
    media.start();
    Json server{{"name", "Office"},
                {"clientIdentifier", "server-1"},
                {"provides", "server"},
                {"owned", true},
                {"connections", Json::array({Json{{"uri", media.baseUrl()}, {"local", true}}})}};
    if (!serverToken.empty())
        server["accessToken"] = serverToken;
    account.setReply("/api/v2/home/users", R"({"users":[]})");
    account.setReply("/api/v2/resources", Json::array({server}).dump());
}

void PlexStandIns::pointAtAccountService(QProcessEnvironment& env) const
{
    env.insert(QStringLiteral("KORVID_PLEX_ACCOUNT_SERVICE"), QString::fromStdString(account.baseUrl()));
}

}  // namespace korvid::test
