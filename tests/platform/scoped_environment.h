// Sets environment variables for one test and puts the old values back afterwards.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace VexelTest {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // A copy would hold the same saved values and put them back a second time, perhaps over a
    // newer setting.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        // An entry without a value marks a variable that did not exist; it is removed, since
        // setting it to empty text would not be the same.
        for (const auto& [name, value] : mSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Save(name);
        ::unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name)
    {
        // Only the first change of a name saves it, so a second Set cannot record the test's own
        // value as the old one.
        if (mSaved.count(name) == 0) {
            const char* value = std::getenv(name.c_str());
            mSaved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> mSaved;
};

} // namespace VexelTest
