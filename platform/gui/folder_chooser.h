// The folder chooser: the toolkit's native chooser in directory mode (the
// desktop's own dialog where the toolkit finds one), else its own chooser.
// Given and giving Windows paths, and giving only folders that exist.
#pragma once

#include <FL/Fl_Window.H>

#include <string>

#include "platform/path_converters.h"

// Opens at initialFolder (a Windows path), or at the nearest folder above it
// that exists. On a choice writes the chosen folder's Windows path to chosen
// and returns true; false when the user cancels or closes the chooser.
bool ChooseFolder(Fl_Window* owner, const PathConverters& converters, const std::string& title,
                  const std::string& initialFolder, std::string& chosen);

// The host folder a chooser should open at for a host path: the path itself
// when it is a folder, else the nearest folder above it, else the home folder.
std::string NearestExistingFolder(const std::string& hostPath);
