# The application icon from the logo: the logo's virus alone, framed square. The lettering is
# the logo's paths that start right of the virus (x >= 110), dropped so no sliver of it shows.
# cmake -DLOGO=s_logo.svg -DOUT=icon.svg -P make_icon.cmake
file(READ "${LOGO}" svg)
string(REGEX REPLACE "<path d=\"M1[1-9][0-9][^>]*>" "" svg "${svg}")
string(REGEX REPLACE "<svg [^>]*>"
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"118\" height=\"118\" viewBox=\"4 -2 118 118\">"
       svg "${svg}")
file(WRITE "${OUT}" "${svg}")
