#pragma once

namespace tg::pipeline {

/// Registers the pictures compiled into the program (the resources of a static library are not
/// registered by the linker on their own). Safe to call any number of times.
void registerCarriedData();

} // namespace tg::pipeline
