# The benchmark's Tk comparison: the same seven-panel window and bar rule, written for wish.
wm title . "Glidebox Tk"
wm geometry . 246x248+382+132
. configure -background #f0f0f0
proc panel {name parent x y w h colour} {
    frame $name -width $w -height $h -background $colour -borderwidth 1 -relief raised
    place $name -in $parent -x $x -y $y
}
panel .field . 8 32 200 200 white
panel .top . 8 8 201 17 white
panel .right . 216 32 20 200 white
set gx [expr {int(rand() * 180)}]; set gy [expr {int(rand() * 180)}]
panel .field.red .field [expr {int(rand() * 180)}] [expr {int(rand() * 180)}] 20 20 red
panel .field.green .field $gx $gy 20 20 #00ff00
label .field.green.x -text X -background #00ff00 -font {Helvetica -11} -padx 0 -pady 0 -borderwidth 0
place .field.green.x -relx 0.5 -rely 0.5 -anchor center
panel .top.thumb .top $gx 0 20 20 #808080
panel .right.thumb .right 0 $gy 20 20 #808080
# A press on a bar, at `at` pixels along it. The thumbs' presses count as their bars': the server
# delivers a press to the window it sees under the pointer, which is where a thumb was before
# wish has seen the presses that came before.
proc press-top {at} {
    set left [lindex [place configure .top.thumb -x] 4]
    set left [expr {$at > $left ? $at - 20 : $at}]
    place .top.thumb -x $left
    place .field.green -x $left
}
proc press-right {at} {
    set top [lindex [place configure .right.thumb -y] 4]
    set top [expr {$at > $top ? $at - 20 : $at}]
    place .right.thumb -y $top
    place .field.green -y $top
}
foreach w {.top .top.thumb} { bind $w <ButtonPress> {press-top [expr {%X - [winfo rootx .top]}]} }
foreach w {.right .right.thumb} {
    bind $w <ButtonPress> {press-right [expr {%Y - [winfo rooty .right]}]}
}
