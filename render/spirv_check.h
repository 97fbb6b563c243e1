#pragma once
// Checks a SPIR-V module whole before a driver is given it. A driver trusts
// the module it is handed: a file cut short at an instruction's end reads as
// a module whose ids are used but never made, and a driver that compiles it
// can crash the game instead of failing the call. So nothing reaches one
// before this says the module is whole: the header (magic number, whole
// words, an id bound), every instruction's word count inside the file, every
// id of the known instructions below the bound, made once and, when used,
// made somewhere, an entry point, and functions that all end, the last of
// them at the end of the file.
//
// Pure code: no Vulkan here.
#include <cstddef>
#include <string>

namespace render {

// Why the bytes are not a whole SPIR-V module, in words that can follow a
// file's name ("an instruction at word 117 runs past the end of the file");
// empty when they are.
std::string spirvProblem(const void* bytes, std::size_t size);

}  // namespace render
