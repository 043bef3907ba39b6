! The benchmark's peer: the run's whole job written as a plain Fortran program, the way such a
! step is usually written, with the compiler's own record I/O and nothing tuned. It reads the run
! header (unit 93), finds the window in the line list (unit 11, direct access, 16-byte records) by
! bisection, converts every selected line with the same arithmetic as linex and appends it to the
! compact (unit 12) and full (unit 14) line files, one WRITE per record, then rewrites the header
! with the new line count. The species table ISPTAB is read from the file isptab.txt (1005
! integers, written by linex-bench-isptab from the format library), so the peer carries no copy
! of it.
!
! It exists to be timed against linex (bench/run.sh); it prints only the count of lines.
program straight_peer
  implicit none
  integer(4) :: nlines, length, ifvac, ifnlte, n19, ifpred, linout, ndelet, neldlt
  real(4) :: turbv, deckj(693), cutoff
  real(8) :: wlbeg, wlend, resolu, ratio, ratiolg
  integer(4) :: isptab(1005)
  real(4) :: tablog(0:65535), tablg10(0:65535)
  integer(4) :: iwl, ixen, ixgf, ixd1, ixd2, ixd3, ispx, k, i, lo, hi, mid, nrecs, igrid0
  integer(4) :: iwllo, iwlhi, kpos, zero4(4), zero6(6), zero2(2), zero11(11)
  integer(2) :: ispc, raw(5)
  integer(8) :: list_bytes
  real(8) :: wlvac, wlout, wavenumber, enlod, enupd, x
  real(4) :: gf, loggf, freq, enlo, d1, d2, d3, denom, spcode
  real(8), parameter :: wlstep = 4.999998750699306d-7
  real(8), parameter :: light_nm_per_s = real(2.99792458e17, 8)
  character(len=64) :: text64
  character(len=4) :: tag

  zero4 = 0
  zero6 = 0
  zero2 = 0
  zero11 = 0
  text64 = ' '
  tag = 'K'

  tablog(0) = 0.0
  do i = 1, 65535
    x = real(real(i - 16384, 4) * 0.001, 8)
    tablog(i) = real(10.0d0**x, 4)
  end do
  do i = 0, 65535
    tablg10(i) = real(log10(real(tablog(i), 8)), 4)  ! minus infinity for entry 0
  end do
  open(unit=20, file='isptab.txt', status='old', action='read')
  read(20, *) isptab
  close(20)

  open(unit=11, file='fort.11', access='direct', recl=16, form='unformatted', status='old', &
       action='read')
  open(unit=12, file='fort.12', form='unformatted', access='sequential', status='old', &
       position='append')
  open(unit=14, file='fort.14', form='unformatted', access='sequential', status='old', &
       position='append')
  open(unit=93, file='fort.93', form='unformatted', access='sequential', status='old')
  read(93) nlines, length, ifvac, ifnlte, n19, turbv, deckj, ifpred, wlbeg, wlend, resolu, &
           ratio, ratiolg, cutoff, linout

  igrid0 = int(log(wlbeg) / ratiolg)
  if (wlbeg > exp(real(igrid0, 8) * ratiolg)) igrid0 = igrid0 + 1
  iwllo = int(log(wlbeg - 1.0d0) / wlstep + 0.5d0)
  iwlhi = int(log(wlend + 1.0d0) / wlstep + 0.5d0)

  inquire(unit=11, size=list_bytes)
  nrecs = int(list_bytes / 16)
  ! The first record at or above IWLLO, by bisection.
  lo = 1
  hi = nrecs + 1
  do while (lo < hi)
    mid = lo + (hi - lo) / 2
    read(11, rec=mid) iwl
    if (iwl < iwllo) then
      lo = mid + 1
    else
      hi = mid
    end if
  end do

  do i = lo, nrecs
    read(11, rec=i) iwl, ispc, raw
    if (iwl > iwlhi) exit
    if (ispc > 0) cycle
    k = -int(ispc, 4) / 10
    if (k < 1 .or. k > 1005) cycle
    ispx = isptab(k)
    if (ispx == 0) cycle
    ixen = iand(int(raw(1), 4), 65535)
    ixgf = iand(int(raw(2), 4), 65535)
    ixd1 = iand(int(raw(3), 4), 65535)
    ixd2 = iand(int(raw(4), 4), 65535)
    ixd3 = iand(int(raw(5), 4), 65535)

    wlvac = exp(real(iwl, 8) * wlstep)
    wavenumber = 1.0d7 / wlvac
    if (ifvac == 0) then
      wlout = vacair(wlvac)
    else
      wlout = wlvac
    end if
    gf = tablog(ixgf)
    loggf = tablg10(ixgf)
    freq = real(light_nm_per_s / wlvac, 4)
    enlo = tablog(ixen)
    enlod = real(enlo, 8)
    enupd = wavenumber + enlod
    d1 = tablog(ixd1)
    d2 = tablog(ixd2)
    d3 = tablog(ixd3)
    denom = 12.5664 * freq
    kpos = int(log(wlout) / ratiolg + 0.5d0) - igrid0 + 1
    spcode = real(ispx / 6 + 1, 4) + real(mod(ispx, 6) - 1, 4) * 0.01

    write(12) kpos, gf * 0.01502 / freq, ispx, enlo, d1 / denom, d2 / denom, d3 / denom, 0.0
    write(14) wlout, enlod, enupd, text64, wlvac, zero4, ispx, d1, d2, d3, tag, zero6, loggf, &
              zero2, spcode, enlo, gf, zero11
    nlines = nlines + 1
  end do

  rewind(93)
  ndelet = 0
  neldlt = 0
  write(93) nlines, length, ifvac, ifnlte, n19, turbv, deckj, ifpred, wlbeg, wlend, resolu, &
            ratio, ratiolg, cutoff, linout, ndelet, neldlt
  close(11)
  close(12)
  close(14)
  close(93)
  print '(i10)', nlines

contains

  ! Vacuum to air wavelength, nm, by the same dispersion formula and order of operations as linex.
  real(8) function vacair(w)
    real(8), intent(in) :: w
    real(8) :: sigma2
    sigma2 = (1.0d7 / w) * (1.0d7 / w)
    vacair = w / ((1.0000834213d0 + 2406030.0d0 / (1.3d10 - sigma2)) + 15997.0d0 / (3.89d9 - sigma2))
  end function vacair

end program straight_peer
