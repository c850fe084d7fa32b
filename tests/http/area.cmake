# SPDX-License-Identifier: Apache-2.0
# The HTTPS tests make their certificates at run time and serve them from
# TLS peers on OpenSSL.
target_link_libraries(${target} PRIVATE mapcore_certificates)
