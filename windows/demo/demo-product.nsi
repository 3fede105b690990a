; The demo product's installer (NSIS 3), made by scripts/lib/windows-demo-product.sh (the Windows demo)
; and by WindowsUpdater.NsisInstallerUpdatesTheInstalledProduct:
;   makensis -DVERSION=2.0.0 -DPRODUCT_EXE=<product.exe> -DOUTFILE=<setup.exe> demo-product.nsi
; Installs product.exe into "C:\Program Files\Telvora Demo" and writes the
; uninstall entry (DisplayVersion, InstallLocation) that the demo's scanner
; definition reads. "/SILENT", which the updater passes, runs it without a
; window, as NSIS's own "/S" does.
; A 64-bit installer: it writes the 64-bit registry and Program Files, and runs
; where no 32-bit layer is present (this Wine has none).
Target amd64-unicode
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TelvoraDemo"

Name "Telvora Demo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Telvora Demo"
RequestExecutionLevel admin
ShowInstDetails nevershow
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Telvora Demo"
VIAddVersionKey /LANG=1033 "CompanyName" "Telvora"
VIAddVersionKey /LANG=1033 "FileDescription" "Telvora Demo setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) Telvora"

Page directory
Page instfiles

Function .onInit
  ; The 64-bit registry, which the 64-bit updater reads.
  SetRegView 64
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  IfErrors +2
    SetSilent silent
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=product.exe" "${PRODUCT_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Telvora Demo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Telvora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\product.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
