# cmake -DSOURCE=packaging/web -DOUT=build/web -DVERSION=X -DFILES="a;b" -P web-page.cmake:
# copies the page's FILES from SOURCE to OUT beside the program and the icons, and writes
# OUT/sw.js from SOURCE/sw.js.in with the list of what it caches and a cache name made of
# the version and a hash of every one of those files, so that any change names a new cache.
set(_cached ${FILES} orbivane.js orbivane.wasm icon-192.png icon-512.png icon-maskable-512.png)
foreach(f ${FILES})
  configure_file(${SOURCE}/${f} ${OUT}/${f} COPYONLY)
endforeach()
set(_all "")
set(_list "'./'")
foreach(f ${_cached})
  file(SHA256 ${OUT}/${f} _h)
  string(APPEND _all "${f} ${_h}\n")
  string(APPEND _list ", '${f}'")
endforeach()
string(SHA256 _hash "${_all}")
string(SUBSTRING ${_hash} 0 16 HASH)
set(FILES ${_list})
configure_file(${SOURCE}/sw.js.in ${OUT}/sw.js @ONLY)
