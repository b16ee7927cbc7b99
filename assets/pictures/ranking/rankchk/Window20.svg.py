# Ranking registration: the panel. Japanese.
import artlib_menus as M

print(M.registration_panel(lang=0))
