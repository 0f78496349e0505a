// orbivane-guiresources NAME: the GDI and USER objects that the running Windows process
// NAME (for example orbivane.exe) holds, on one line: "pid P gdi G user U by HOW" (Windows
// process id). HOW is "GetGuiResources" where the system counts them. wine 8 does not
// (GetGuiResources is a stub there, failing with ERROR_CALL_NOT_IMPLEMENTED); then HOW is
// "table": G is the number of entries in use in the process's GDI handle table (the one
// the process environment block points to, which wine keeps per process, stock objects
// included) and U the number of windows the process owns (top-level and children; wine
// keeps its other USER objects, cursors and icons, in the wine server, out of reach).
// Status 1 when no such process runs or it cannot be read.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A GDI handle table entry, as Windows and wine lay it out on 64-bit systems.
struct GdiHandleEntry {
  std::uint64_t Object;
  std::uint32_t Owner;
  std::uint8_t Type;  // 0: the entry is free
  std::uint8_t Flags;
  std::uint16_t Unique;
};
static_assert(sizeof(GdiHandleEntry) == 16);
constexpr std::size_t kGdiHandles = 0x10000;
constexpr std::size_t kPebGdiSharedHandleTable = 0xF8;  // offset in the 64-bit PEB

using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

long GdiTableEntries(HANDLE process) {
  const auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return -1;
  std::uint64_t table = 0;
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<const char*>(basic.PebBaseAddress) + kPebGdiSharedHandleTable,
                         &table, sizeof table, &read) ||
      table == 0)
    return -1;
  std::vector<GdiHandleEntry> entries(kGdiHandles);
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                         entries.size() * sizeof(GdiHandleEntry), &read))
    return -1;
  long used = 0;
  for (const GdiHandleEntry& e : entries) used += e.Type != 0;
  return used;
}

struct WindowCount {
  DWORD pid;
  long count;
};

BOOL CALLBACK CountChild(HWND, LPARAM p) {
  ++reinterpret_cast<WindowCount*>(p)->count;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND w, LPARAM p) {
  auto* c = reinterpret_cast<WindowCount*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == c->pid) {
    ++c->count;
    EnumChildWindows(w, CountChild, p);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orbivane-guiresources PROCESS-NAME\n");
    return 2;
  }
  DWORD pid = 0;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (_stricmp(entry.szExeFile, argv[1]) == 0) pid = entry.th32ProcessID;
  CloseHandle(snapshot);
  if (pid == 0) {
    std::fprintf(stderr, "orbivane-guiresources: no process %s\n", argv[1]);
    return 1;
  }
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) {
    std::fprintf(stderr, "orbivane-guiresources: cannot open process %lu (error %lu)\n", pid, GetLastError());
    return 1;
  }
  SetLastError(0);
  const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  const DWORD gdiError = GetLastError();
  SetLastError(0);
  const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  const DWORD userError = GetLastError();
  if ((gdi != 0 || gdiError == 0) && (user != 0 || userError == 0)) {
    CloseHandle(process);
    std::printf("pid %lu gdi %lu user %lu by GetGuiResources\n", pid, gdi, user);
    return 0;
  }
  const long entries = GdiTableEntries(process);
  CloseHandle(process);
  WindowCount windows{pid, 0};
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&windows));
  if (entries < 0) {
    std::fprintf(stderr, "orbivane-guiresources: GetGuiResources fails (error %lu) and the GDI table cannot be read\n",
                 gdiError);
    return 1;
  }
  std::printf("pid %lu gdi %ld user %ld by table\n", pid, entries, windows.count);
  return 0;
}
