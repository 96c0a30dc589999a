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

/// A second launch's argument or working directory as the bus can carry it (UTF-8 only): text
/// that is well-formed UTF-8 unchanged, and each byte that is not part of a well-formed
/// sequence written as its percent escape ("%FF"). A link with such bytes in its host, path or
/// query thus reaches the running instance as one its routes refuse ("ignored deep link: …").
std::string bus_text(std::string_view text);

/// The component. Without a session bus the process runs on as the only instance (a warning
/// is logged once logging has started).
Component single_instance_component(SecondInstanceHandler handler);

}  // namespace notes_desktop_lib::platform
