// The identities of the two decoders and their containers. Generated once and fixed for good:
// once shipped, programs and registries hold them.
#pragma once

#include <windows.h>

// {44E1C47B-88C6-4528-8296-921BC694D218}
constexpr CLSID ZitDecoderClass = {0x44E1C47B, 0x88C6, 0x4528, {0x82, 0x96, 0x92, 0x1B, 0xC6, 0x94, 0xD2, 0x18}};
// {CD9D5752-3E8C-47DB-86F4-3FDCB227115B}
constexpr GUID ZitContainerFormat = {0xCD9D5752, 0x3E8C, 0x47DB, {0x86, 0xF4, 0x3F, 0xDC, 0xB2, 0x27, 0x11, 0x5B}};
// {5AC6E933-2F45-4AA2-84DE-30F4320FE3D6}
constexpr CLSID PicDecoderClass = {0x5AC6E933, 0x2F45, 0x4AA2, {0x84, 0xDE, 0x30, 0xF4, 0x32, 0x0F, 0xE3, 0xD6}};
// {BDF06230-9181-40E9-B7DF-3BD682724A64}
constexpr GUID PicContainerFormat = {0xBDF06230, 0x9181, 0x40E9, {0xB7, 0xDF, 0x3B, 0xD6, 0x82, 0x72, 0x4A, 0x64}};
// Our vendor, the same for both decoders.
// {ABD27E3F-DDFD-401A-BFA5-2A4313070DDD}
constexpr GUID WicVendor = {0xABD27E3F, 0xDDFD, 0x401A, {0xBF, 0xA5, 0x2A, 0x43, 0x13, 0x07, 0x0D, 0xDD}};

// The names the decoders register under, which GetDecoderInfo reads back.
constexpr const wchar_t* ZitDecoderName = L"ZIT Texture Decoder";
constexpr const wchar_t* PicDecoderName = L"Softimage PIC Decoder";
