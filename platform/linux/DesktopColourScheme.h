#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sd_bus;
struct sd_bus_slot;

namespace sectavel {

// The desktop's preferred colour scheme, read from the freedesktop portal's settings
// (org.freedesktop.portal.Settings, namespace org.freedesktop.appearance, key color-scheme:
// 0 no preference, 1 dark, 2 light) on the session bus with sd-bus, and followed through the
// portal's SettingChanged signal. Without a session bus, libsystemd or a portal it reads 0.
class DesktopColourScheme {
public:
    DesktopColourScheme();  // the session bus of DBUS_SESSION_BUS_ADDRESS, else of XDG_RUNTIME_DIR
    explicit DesktopColourScheme(std::string sessionBusAddress);
    ~DesktopColourScheme();
    DesktopColourScheme(const DesktopColourScheme&) = delete;
    DesktopColourScheme& operator=(const DesktopColourScheme&) = delete;

    // The value now. Opens the connection and asks for the changes first, when not yet done.
    std::uint32_t read();

    // The connection's descriptor, to be watched for input; -1 while there is none.
    int descriptor() const;

    // Takes in what came on the connection: the newest value a SettingChanged brought, or nothing
    // when none came. A connection that broke is dropped (descriptor() becomes -1; read() opens
    // a new one).
    std::optional<std::uint32_t> takeChanges();

private:
    bool connect();
    void drop();

    std::string address_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    std::optional<std::uint32_t> changed_;
    friend struct DesktopColourSchemeSignal;
};

}  // namespace sectavel
