#pragma once
// The single-instance component: the first process owns the session-bus name
// "<identifier>.SingleInstance" and serves "org.SingleInstance.DBus.ExecuteCallback"; a later
// process hands its arguments and working directory to it and exits with status 0. GTK-free.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"

namespace notes_desktop_lib::platform {

/// Receives a second launch's arguments (program name first) and working directory, on the
/// GTK thread.
using SecondInstanceHandler = std::function<void(std::vector<std::string> argv, std::string cwd)>;

/// The bus name and object path for an application identifier: "<identifier>.SingleInstance"
/// and that name with "." as "/" and "-" as "_", behind a leading "/".
std::string single_instance_bus_name(std::string_view identifier);
std::string single_instance_object_path(std::string_view identifier);

/// The component. Without a session bus the process runs on as the only instance (a warning
/// is logged once logging has started).
Component single_instance_component(SecondInstanceHandler handler);

}  // namespace notes_desktop_lib::platform
