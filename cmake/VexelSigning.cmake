# Code-signing build settings of the launcher, written into the generated trust/trust_settings.h:
#
#   VEXEL_TRUST_ANCHORS     PEM files holding the certificates a signature must chain to. Default:
#                           none, so every signed file is invalid until a build names its anchors.
#   VEXEL_TRUST_EXAMPLE_CA  Also trust the throw-away example CA made in this build directory, which
#                           signs the sample game loader. For demos and trials only. Default OFF.
#   VEXEL_LOADER_PUBLISHERS Signer names (certificate common names) accepted for a game loader.
#                           Default: "Vexel Example Loader", the example signer.
#   VEXEL_UPDATE_PUBLISHERS Signer names accepted for a successor of the launcher (self-update).
#                           Default: "Vexel Example Launcher". A separate list: a file signed for
#                           another purpose (a game loader, say) never replaces the launcher.
#   VEXEL_INSTALLER_PUBLISHERS Signer names accepted for the plug-in and hall installers.
#                           Default: "Vexel Example Installer".
#   VEXEL_REVOCATION_SIGNERS Signer names accepted for the game-loader revocation list.
#                           Default: "Vexel Example Revocation".
#   VEXEL_LOADER_DIGESTS    Digest texts of unsigned game loaders that are accepted. Default: none.
#   VEXEL_REVOCATION_URL    Address of the game-loader revocation list. Default: none (not fetched).
#   VEXEL_SUPPORT_CONTACT   Whom players are told to contact when a loader is refused.
#   VEXEL_VERSION           The launcher's version (dotted numbers), unless its resources carry a
#                           "version" entry. A successor must carry a higher one.
#
# A branded program carries its own values of these in its resources (`vexel fuse` options); the
# build's values are the defaults for what it does not name.
#
# The example keys (a CA, its signers "Vexel Example Loader", "Vexel Example Launcher", "Vexel
# Example Installer" and "Vexel Example Revocation", a second signer "Unlisted Publisher", and an
# untrusted CA with a signer of the same name as the example loader's) are made with the openssl
# program when the build directory is configured; no private key is kept in the sources.
set(VEXEL_TRUST_ANCHORS "" CACHE STRING "PEM files with the trusted signing certificates (list)")
option(VEXEL_TRUST_EXAMPLE_CA "Trust the throw-away example CA of this build directory" OFF)
set(VEXEL_LOADER_PUBLISHERS "Vexel Example Loader" CACHE STRING "Accepted game-loader signer names (list)")
set(VEXEL_UPDATE_PUBLISHERS "Vexel Example Launcher" CACHE STRING "Accepted signer names of launcher updates (list)")
set(VEXEL_INSTALLER_PUBLISHERS "Vexel Example Installer" CACHE STRING "Accepted signer names of installers (list)")
set(VEXEL_REVOCATION_SIGNERS "Vexel Example Revocation" CACHE STRING "Accepted signer names of the revocation list (list)")
set(VEXEL_LOADER_DIGESTS "" CACHE STRING "Digest texts of accepted unsigned game loaders (list)")
set(VEXEL_REVOCATION_URL "" CACHE STRING "Address of the game-loader revocation list")
set(VEXEL_VERSION "1.0.0" CACHE STRING "The launcher's version; a branded program's \"version\" resource overrides it")
set(VEXEL_SUPPORT_CONTACT "support@vexel.example" CACHE STRING "Support contact shown when a loader is refused")

set(VEXEL_EXAMPLE_KEYS ${CMAKE_BINARY_DIR}/example-keys)
find_program(OPENSSL_PROGRAM openssl REQUIRED)

function(vexel_openssl)
  execute_process(COMMAND ${OPENSSL_PROGRAM} ${ARGN} WORKING_DIRECTORY ${VEXEL_EXAMPLE_KEYS}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${errors}")
  endif()
endfunction()

# A CA certificate ca.pem with key ca-key.pem.
function(vexel_example_ca ca subject)
  vexel_openssl(req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout ${ca}-key.pem -out ${ca}.pem
                -subj "/CN=${subject}" -addext "basicConstraints=critical,CA:TRUE"
                -addext "keyUsage=critical,keyCertSign,cRLSign")
endfunction()

# A signing certificate issued by ca.
function(vexel_example_signer name ca subject)
  vexel_openssl(req -new -newkey rsa:2048 -nodes -sha256 -keyout ${name}-key.pem -out ${name}.csr -subj "/CN=${subject}")
  vexel_openssl(x509 -req -sha256 -days 3650 -in ${name}.csr -CA ${ca}.pem -CAkey ${ca}-key.pem -CAcreateserial
                -extfile signer.ext -out ${name}.pem)
endfunction()

if(NOT EXISTS ${VEXEL_EXAMPLE_KEYS}/revocation-signer.pem)
  file(MAKE_DIRECTORY ${VEXEL_EXAMPLE_KEYS})
  file(WRITE ${VEXEL_EXAMPLE_KEYS}/signer.ext
       "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
  vexel_example_ca(ca "Vexel Example CA")
  vexel_example_signer(signer ca "Vexel Example Loader")
  vexel_example_signer(other-signer ca "Unlisted Publisher")
  vexel_example_signer(launcher-signer ca "Vexel Example Launcher")
  vexel_example_signer(installer-signer ca "Vexel Example Installer")
  vexel_example_signer(revocation-signer ca "Vexel Example Revocation")
  vexel_example_ca(rogue-ca "Vexel Rogue CA")
  vexel_example_signer(rogue-signer rogue-ca "Vexel Example Loader")
endif()

# C++ text of a CMake list: u"a\nb" (entries joined by line breaks).
function(vexel_text_list out)
  string(REPLACE "\\" "\\\\" text "${ARGN}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE ";" "\\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(anchor_files ${VEXEL_TRUST_ANCHORS})
if(VEXEL_TRUST_EXAMPLE_CA)
  list(APPEND anchor_files ${VEXEL_EXAMPLE_KEYS}/ca.pem)
endif()
set(VEXEL_ANCHORS_TEXT "")
foreach(file ${anchor_files})
  file(READ ${file} pem)
  string(APPEND VEXEL_ANCHORS_TEXT "${pem}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endforeach()
vexel_text_list(VEXEL_PUBLISHERS_TEXT ${VEXEL_LOADER_PUBLISHERS})
vexel_text_list(VEXEL_UPDATE_PUBLISHERS_TEXT ${VEXEL_UPDATE_PUBLISHERS})
vexel_text_list(VEXEL_INSTALLER_PUBLISHERS_TEXT ${VEXEL_INSTALLER_PUBLISHERS})
vexel_text_list(VEXEL_REVOCATION_SIGNERS_TEXT ${VEXEL_REVOCATION_SIGNERS})
vexel_text_list(VEXEL_DIGESTS_TEXT ${VEXEL_LOADER_DIGESTS})
vexel_text_list(VEXEL_REVOCATION_TEXT ${VEXEL_REVOCATION_URL})
vexel_text_list(VEXEL_SUPPORT_TEXT ${VEXEL_SUPPORT_CONTACT})
configure_file(${PROJECT_SOURCE_DIR}/cmake/trust_settings.h.in ${CMAKE_BINARY_DIR}/generated/trust/trust_settings.h @ONLY)

