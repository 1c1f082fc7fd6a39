// The credentials the program takes from its environment are moved out of it at start, so that no
// child process (the headless browser, the detector, the web engine's renderers) inherits them.
// A file of its own: what is withdrawn stays withdrawn for the test process.
#include "fetch/secretsstore.h"
#include "helpers_fetch.h"

#include <gtest/gtest.h>

using fetchtest::FetchEnvironment;

TEST(SecretEnvironment, CredentialsTakenFromTheEnvironmentLeaveItAndStillAnswer)
{
    FetchEnvironment env;
    env.setEnv("MOUSER_API_KEY", "mk-env");
    env.setEnv("CSE_PASSWORD", "pw-env");
    env.setEnv("CHROMIUM_PATH", "/opt/browser");
    withdrawSecretEnvironment();
    // What a child process would inherit no longer holds the credentials.
    EXPECT_FALSE(qEnvironmentVariableIsSet("MOUSER_API_KEY"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("CSE_PASSWORD"));
    EXPECT_EQ(qEnvironmentVariable("CHROMIUM_PATH"), QStringLiteral("/opt/browser"));
    EXPECT_EQ(secretValue(QStringLiteral("mouser_api_key")), QStringLiteral("mk-env"));
    EXPECT_EQ(secretValue(QStringLiteral("cse_password")), QStringLiteral("pw-env"));
    // A stored value still wins.
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("mk-stored"));
    EXPECT_EQ(secretValue(QStringLiteral("mouser_api_key")), QStringLiteral("mk-stored"));
}
