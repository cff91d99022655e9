// Makes a key of HKEY_CURRENT_USER read-only, as an administrator's
// permissions would: its access list then grants everyone reading and nothing
// else, so that writing a value, deleting one and deleting the key all fail
// with ERROR_ACCESS_DENIED. For the checks of what fails when the registry
// cannot be written.
//   read_only_key.exe "Software\Netscape\Netscape Navigator\Viewers"
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_only_key.exe SUBKEY-OF-HKCU\n");
        return 2;
    }
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, argv[1], 0, WRITE_DAC, &key);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot open %s: %ld\n", argv[1], status);
        return 1;
    }
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    alignas(DWORD) BYTE aclSpace[256];
    auto* acl = reinterpret_cast<PACL>(aclSpace);
    SECURITY_DESCRIPTOR descriptor;
    const bool made =
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) &&
        InitializeAcl(acl, sizeof aclSpace, ACL_REVISION) &&
        AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone) &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    status = made ? RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor)
                  : static_cast<LONG>(GetLastError());
    if (everyone != nullptr) {
        FreeSid(everyone);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot make %s read-only: %ld\n", argv[1], status);
        return 1;
    }
    return 0;
}
