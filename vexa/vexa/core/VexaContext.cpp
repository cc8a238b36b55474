/*
 * Keeps the one installed host context behind a mutex and maps application names to host values.
 * Installing swaps in a fresh copy; readers take a shared pointer under the same lock, then use it
 * unlocked.
 */
#include <vexa/core/VexaContext.h>

#include <mutex>
#include <cstdio>

namespace vexa {

namespace {

constexpr double kVersion = 0.37;

// Replaced at start-up while library code may already hold or read it on other threads.
std::mutex gContextMutex;
std::shared_ptr<SVexaContext> gContext;

const std::string gVersionString = [] {
    char text[32];
    std::snprintf(text, sizeof text, "%f", kVersion);
    return std::string(text);
}();

}  // namespace

ApplicationContext applicationContextForName(std::string_view name) {
    struct Rule {
        std::string_view part;
        ApplicationContext context;
    };
    // Order matters: "Velmora2018" also contains "Velmora", so with the shorter name first it
    // would give 3 instead of 1.
    static constexpr Rule rules[] = {
        {"CorvaneHDR2018", ApplicationContextCorvaneHDR},
        {"Velmora2018", ApplicationContextVelmora2018},
        {"Velmora", ApplicationContextVelmora},
        {"Brightsy", ApplicationContextBrightsy},
    };
    for (const Rule& r : rules)
        if (name.find(r.part) != std::string_view::npos) return r.context;
    return ApplicationContextVelmora2018;
}

std::shared_ptr<SVexaContext> getVexaContext() {
    std::lock_guard lock(gContextMutex);
    return gContext;
}

ApplicationContext currentApplicationContext() {
    // Holding the pointer keeps this copy alive if another thread installs meanwhile.
    const auto context = getVexaContext();
    return context ? context->applicationContext : ApplicationContextCorvaneHDR;
}

void installVexaContext(const SVexaContext& context) {
    // Copied before locking, so allocation and string copies never hold up readers.
    auto copy = std::make_shared<SVexaContext>(context);
    std::lock_guard lock(gContextMutex);
    gContext.swap(copy);  // the previous copy is released outside the lock
}

double vexaVersionNumber() { return kVersion; }
std::string vexaVersionString() { return gVersionString; }

}  // namespace vexa
